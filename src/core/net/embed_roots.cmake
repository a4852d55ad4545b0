# Writes a C++ source holding the bytes of a PEM bundle, so the program trusts the roots it was built with and
# not whatever the machine it runs on holds. Run as: cmake -DINPUT=... -DOUTPUT=... -P embed_roots.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
if(hex_len EQUAL 0)
  message(FATAL_ERROR "The root certificate bundle ${INPUT} is empty")
endif()
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n"
  "namespace net::detail {\n"
  "extern const unsigned char k_tls_roots[];\nextern const std::size_t k_tls_roots_size;\n"
  "const unsigned char k_tls_roots[] = {${bytes}};\n"
  "const std::size_t k_tls_roots_size = ${size};\n"
  "}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
