# The fixed macOS display class of LWJGL 2.9.1 that the macOS launch swaps into the game's LWJGL jar.
# It is not part of the sources: pass the class file's path here. Empty (the default): the build carries no
# class, and the macOS launch keeps the library's own jar.
set(LAUNCHER_MACOS_DISPLAY_CLASS "" CACHE FILEPATH "org/lwjgl/opengl/MacOSXDisplay.class to swap into LWJGL 2.9.1 on macOS")

if(LAUNCHER_MACOS_DISPLAY_CLASS)
  if(NOT EXISTS "${LAUNCHER_MACOS_DISPLAY_CLASS}")
    message(FATAL_ERROR "LAUNCHER_MACOS_DISPLAY_CLASS names no file: ${LAUNCHER_MACOS_DISPLAY_CLASS}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LAUNCHER_MACOS_DISPLAY_CLASS}")
  file(READ "${LAUNCHER_MACOS_DISPLAY_CLASS}" class_hex HEX)
  string(LENGTH "${class_hex}" class_hex_len)
  math(EXPR class_size "${class_hex_len} / 2")
  string(SUBSTRING "${class_hex}" 0 8 class_magic)
  if(NOT class_magic STREQUAL "cafebabe")
    message(FATAL_ERROR "LAUNCHER_MACOS_DISPLAY_CLASS is not a Java class file: ${LAUNCHER_MACOS_DISPLAY_CLASS}")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," class_bytes "${class_hex}")
  set(class_cpp "${CMAKE_BINARY_DIR}/generated/macos_display_class.cpp")
  file(WRITE "${class_cpp}.new"
    "#include <cstddef>\nnamespace minecraft::detail {\n"
    "extern const unsigned char kMacosDisplayClass[] = {${class_bytes}};\n"
    "extern const std::size_t kMacosDisplayClassSize = ${class_size};\n}\n")
  file(COPY_FILE "${class_cpp}.new" "${class_cpp}" ONLY_IF_DIFFERENT)
  target_sources(launcher_core PRIVATE "${class_cpp}")
  target_compile_definitions(launcher_core PRIVATE LAUNCHER_HAVE_MACOS_DISPLAY_CLASS=1)
endif()
