# The embedding step itself, on awkward input: empty files, NUL and high bytes, sizes around the
# generator's 32-byte line length, nested folders and names with spaces come back byte for byte.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/support/resources_lib.sh
source "$ORVIK_SOURCE_DIR/tests/support/resources_lib.sh"

PY=/usr/bin/python3
# This scenario compiles generated sources and never runs the tool: the compilers need the
# system folders on PATH.
export PATH=/usr/bin:/bin
CXX_BIN=$(command -v g++ || true)
require_tool "$PY" "${CXX_BIN:-/usr/bin/g++}" /usr/bin/cmake

IN="$E2E_ROOT/in"
mkdir -p "$IN/a/b c" "$IN/docker"
"$PY" - "$IN" <<'PY'
import os, sys
root = sys.argv[1]
files = {
    "empty": b"",
    "one": b"\x00",
    "bytes": bytes(range(256)) * 3,
    "line-31": b"x" * 31, "line-32": b"y" * 32, "line-33": b"z" * 33,
    "quotes": b'"\\"\\\\ ??=\n\t\r',
    "a/b c/deep.txt": "Tiếng Việt\n".encode(),
    "docker/.hidden": b"dot file\n",
}
for name, data in files.items():
    with open(os.path.join(root, name), "wb") as f:
        f.write(data)
PY

case_ "generated source compiles and reproduces every file"
cmake -DORVIK_RESOURCE_ROOT="$IN" -DORVIK_RESOURCE_OUTPUT="$E2E_ROOT/gen.cpp" \
  -P "$ORVIK_SOURCE_DIR/cmake/resources.cmake"
cat >"$E2E_ROOT/dump.cpp" <<'CPP'
#include <filesystem>
#include <fstream>
#include "compose/embedded.h"
int main(int, char** argv) {
  for (const auto& f : orvik::compose::embedded::EmbeddedFiles()) {
    std::filesystem::path out = std::filesystem::path(argv[1]) / std::string(f.path);
    std::filesystem::create_directories(out.parent_path());
    std::ofstream(out, std::ios::binary).write(f.data.data(), static_cast<long>(f.data.size()));
  }
}
CPP
if out=$("$CXX_BIN" -std=c++23 -Wall -Wextra -Wpedantic -Werror -I "$ORVIK_SOURCE_DIR/src" \
  "$E2E_ROOT/gen.cpp" "$E2E_ROOT/dump.cpp" -o "$E2E_ROOT/dump" 2>&1); then
  _pass
  "$E2E_ROOT/dump" "$E2E_ROOT/out"
  if out=$(diff -r "$IN" "$E2E_ROOT/out" 2>&1); then _pass; else _fail "$out"; fi
  case_ "paths listed in sorted order"
  expect_eq "$(grep -o '^    {"[^"]*"' "$E2E_ROOT/gen.cpp" | tr -d ' {"' | tr '\n' ' ')" \
    "a/bc/deep.txt bytes docker/.hidden empty line-31 line-32 line-33 one quotes "
else
  _fail "$out"
fi

case_ "an empty resources folder still gives a valid source"
mkdir -p "$E2E_ROOT/none"
cmake -DORVIK_RESOURCE_ROOT="$E2E_ROOT/none" -DORVIK_RESOURCE_OUTPUT="$E2E_ROOT/none.cpp" \
  -P "$ORVIK_SOURCE_DIR/cmake/resources.cmake"
cat >"$E2E_ROOT/count.cpp" <<'CPP'
#include "compose/embedded.h"
int main() { return static_cast<int>(orvik::compose::embedded::EmbeddedFiles().size()); }
CPP
if out=$("$CXX_BIN" -std=c++23 -Wall -Werror -I "$ORVIK_SOURCE_DIR/src" "$E2E_ROOT/none.cpp" \
  "$E2E_ROOT/count.cpp" -o "$E2E_ROOT/count" 2>&1); then
  "$E2E_ROOT/count"
  expect_eq "$?" "0"
else
  _fail "$out"
fi
e2e_done
