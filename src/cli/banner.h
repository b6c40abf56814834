#pragma once

namespace orvik::cli {

// Prints the version banner to standard output: the framed, coloured form on a terminal, one
// plain line otherwise.
void PrintVersion();

}  // namespace orvik::cli
