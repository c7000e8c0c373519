# Third-party libraries, all from Debian packages. Each becomes an imported
# target; their headers are system headers so their warnings stay out of ours.
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis vorbisfile vorbisenc)
pkg_check_modules(THEORA REQUIRED IMPORTED_TARGET theoradec theoraenc)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(BOX2D IMPORTED_TARGET box2d)

find_library(LFS_LIBRARY NAMES lua5.1-filesystem liblua5.1-filesystem.so.0)
find_path(LFS_INCLUDE_DIR lfs.h PATHS /usr/include/lua5.1 NO_DEFAULT_PATH)
find_library(LZO2_LIBRARY NAMES lzo2)
find_path(LZO2_INCLUDE_DIR lzo/lzo1x.h)
find_path(LOKI_INCLUDE_DIR loki/Functor.h)
find_library(LOKI_LIBRARY NAMES loki)
if(NOT BOX2D_FOUND)
  find_library(BOX2D_LIBRARY NAMES box2d)
  find_path(BOX2D_INCLUDE_DIR box2d/box2d.h)
endif()

add_library(qv_deps INTERFACE)
target_include_directories(qv_deps SYSTEM INTERFACE
  ${Boost_INCLUDE_DIRS} ${LFS_INCLUDE_DIR} ${LZO2_INCLUDE_DIR} ${LOKI_INCLUDE_DIR})
target_link_libraries(qv_deps INTERFACE
  PkgConfig::SDL2 PkgConfig::LUA51 PkgConfig::OGG PkgConfig::VORBIS PkgConfig::THEORA
  PkgConfig::UUID OpenGL::GL ZLIB::ZLIB PNG::PNG JPEG::JPEG Threads::Threads
  ${LFS_LIBRARY} ${LZO2_LIBRARY} ${LOKI_LIBRARY} ${CMAKE_DL_LIBS})
if(BOX2D_FOUND)
  target_link_libraries(qv_deps INTERFACE PkgConfig::BOX2D)
elseif(BOX2D_LIBRARY)
  target_include_directories(qv_deps SYSTEM INTERFACE ${BOX2D_INCLUDE_DIR})
  target_link_libraries(qv_deps INTERFACE ${BOX2D_LIBRARY})
endif()

find_package(GTest)
find_package(benchmark)
