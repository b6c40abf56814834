# Compiles every file under resources/ into the program as a generated C++ source.
#
# Included from CMakeLists.txt, this file declares the build step; run with `cmake -P` by that step,
# it writes the source. The files are globbed with CONFIGURE_DEPENDS and listed as dependencies,
# so adding, removing or editing a resource and rebuilding is all it takes.
#
# Each file becomes a string literal of \xHH escapes with an explicit length: every escape is
# followed by another backslash or the closing quote, so no escape can swallow the next byte, and
# NUL bytes or invalid UTF-8 survive unchanged.

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT ORVIK_RESOURCE_ROOT OR NOT ORVIK_RESOURCE_OUTPUT)
    message(FATAL_ERROR "ORVIK_RESOURCE_ROOT and ORVIK_RESOURCE_OUTPUT must be set")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${ORVIK_RESOURCE_ROOT}"
       "${ORVIK_RESOURCE_ROOT}/*")
  list(SORT files)

  set(body "")
  set(table "")
  set(index 0)
  foreach(rel IN LISTS files)
    file(SIZE "${ORVIK_RESOURCE_ROOT}/${rel}" size)
    file(READ "${ORVIK_RESOURCE_ROOT}/${rel}" hex HEX)
    # 32 bytes per source line, each byte as \xHH.
    string(REGEX REPLACE "(................................................................)" "\\1\n"
           hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" hex "${hex}")
    string(REGEX REPLACE "\n$" "" hex "${hex}")
    string(REPLACE "\n" "\"\n    \"" hex "${hex}")
    string(REPLACE "\\" "\\\\" rel_escaped "${rel}")
    string(REPLACE "\"" "\\\"" rel_escaped "${rel_escaped}")
    string(APPEND body "// ${rel}\nconstexpr std::string_view kData${index}(\n    \"${hex}\",\n    ${size});\n\n")
    string(APPEND table "    {\"${rel_escaped}\", kData${index}},\n")
    math(EXPR index "${index} + 1")
  endforeach()

  set(source "// Generated at build time from the files under resources/. Do not edit.\n")
  string(APPEND source "#include <iterator>\n#include <string_view>\n\n#include \"compose/embedded.h\"\n\n")
  string(APPEND source "namespace orvik::compose::embedded {\nnamespace {\n\n${body}")
  string(APPEND source "constexpr EmbeddedFile kFiles[] = {\n${table}")
  if(index EQUAL 0)
    string(APPEND source "    {\"\", std::string_view()},\n")
    set(count 0)
  else()
    set(count "std::size(kFiles)")
  endif()
  string(APPEND source "};\n\n}  // namespace\n\n")
  string(APPEND source "std::span<const EmbeddedFile> EmbeddedFiles() { return {kFiles, ${count}}; }\n\n")
  string(APPEND source "}  // namespace orvik::compose::embedded\n")

  file(WRITE "${ORVIK_RESOURCE_OUTPUT}.tmp" "${source}")
  file(COPY_FILE "${ORVIK_RESOURCE_OUTPUT}.tmp" "${ORVIK_RESOURCE_OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${ORVIK_RESOURCE_OUTPUT}.tmp")
  return()
endif()

set(ORVIK_RESOURCE_ROOT ${CMAKE_SOURCE_DIR}/resources)
set(ORVIK_RESOURCE_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_resources.cpp)
file(GLOB_RECURSE ORVIK_RESOURCE_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES false
     ${ORVIK_RESOURCE_ROOT}/*)
add_custom_command(
  OUTPUT ${ORVIK_RESOURCE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DORVIK_RESOURCE_ROOT=${ORVIK_RESOURCE_ROOT}
          -DORVIK_RESOURCE_OUTPUT=${ORVIK_RESOURCE_SOURCE} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${ORVIK_RESOURCE_FILES} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the files under resources/"
  VERBATIM)
list(APPEND ORVIK_GENERATED_SOURCES ${ORVIK_RESOURCE_SOURCE})
