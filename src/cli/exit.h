// The exit request lives in platform/exit.h; this header forwards to it for the code that still
// includes it here.
#pragma once

#include "platform/exit.h"
