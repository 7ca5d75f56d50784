# Build step: writes one page-side script into a C++ header as a raw string
# literal, so that the executable carries the script and reads no file at
# run time. Usage: cmake -DIN=FILE.js -DOUT=FILE.hpp -DNAME=kName -P embed_script.cmake
file(READ "${IN}" text)
set(delimiter "JS")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the literal's closing sequence )${delimiter}\"")
endif()
get_filename_component(source "${IN}" NAME)
set(header "// Made at build time from shell/js/scripts/${source}; edit that file.\n#pragma once\n\nnamespace shell::scripts {\ninline constexpr char ${NAME}[] = R\"${delimiter}(${text})${delimiter}\";\n}\n")
file(WRITE "${OUT}" "${header}")
