# Third-party libraries, all from Debian packages. Each becomes an imported
# target, so their headers are system headers and their warnings stay out of
# ours. Every library looked up by hand is checked.
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost REQUIRED)
find_package(box2d REQUIRED)
# The platform asks the X server about every pointer button (XInput 2).
find_package(X11 REQUIRED COMPONENTS Xi)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
pkg_check_modules(THEORADEC REQUIRED IMPORTED_TARGET theoradec)
pkg_check_modules(THEORAENC REQUIRED IMPORTED_TARGET theoraenc)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)

# qv_find_imported(<target> <library names> <header> [header hints]): a
# library without a pkg-config file as an imported target; stops when missing.
function(qv_find_imported target names header)
  string(MAKE_C_IDENTIFIER ${target} id)
  find_library(${id}_LIBRARY NAMES ${names})
  find_path(${id}_INCLUDE_DIR ${header} HINTS ${ARGN})
  if(NOT ${id}_LIBRARY OR NOT ${id}_INCLUDE_DIR)
    message(FATAL_ERROR "${target}: library (${names}) or header ${header} not found")
  endif()
  add_library(${target} UNKNOWN IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${${id}_LIBRARY}
                                             INTERFACE_INCLUDE_DIRECTORIES ${${id}_INCLUDE_DIR})
endfunction()

qv_find_imported(qv::lfs "lua5.1-filesystem;liblua5.1-filesystem.so.0" lfs.h /usr/include/lua5.1)
qv_find_imported(qv::lzo2 lzo2 lzo/lzo1x.h)

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QV_BUILD_BENCH)
  find_package(benchmark)
endif()
