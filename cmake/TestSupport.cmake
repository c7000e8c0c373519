# The tests' support libraries that the benchmarks use too: the support every
# test program links, and the session driver that plays the real game frame
# by frame. Included from the top level wherever the tests or the benchmarks
# are built, so a build of the benchmarks alone has them without the tests.
# The other support libraries, of the tests alone, are in tests/CMakeLists.txt.
set(QV_TESTS_DIR ${CMAKE_SOURCE_DIR}/tests)

# The session driver checks what it plays with GoogleTest's assertions, and
# clicks through the X server (XTest): the tests cannot do without either; a
# build of the benchmarks alone goes without the libraries where one is
# missing (bench/CMakeLists.txt says what is not built then).
if(QV_BUILD_TESTS)
  find_package(X11 REQUIRED COMPONENTS Xtst)
else()
  find_package(GTest)
  find_package(X11 COMPONENTS Xtst)
  if(NOT TARGET GTest::gtest OR NOT TARGET GTest::gmock OR NOT TARGET X11::Xtst)
    return()
  endif()
endif()

# Where the tests find the sources and the build: set once, in one small
# generated file, so that the test sources compile to the same objects in
# every clone (the compiler cache then serves them across clones).
configure_file(${QV_TESTS_DIR}/support/TestPaths.cpp.in ${CMAKE_BINARY_DIR}/tests/TestPaths.cpp @ONLY)

# Support of every program: paths, temporary folders, log capture, a bare GL
# context (SDL and GL only), golden pictures.
add_library(qv_testsupport STATIC
  ${CMAKE_BINARY_DIR}/tests/TestPaths.cpp
  ${QV_TESTS_DIR}/support/Descriptors.h
  ${QV_TESTS_DIR}/support/EncodedVideo.h
  ${QV_TESTS_DIR}/support/FileSizeLimit.h
  ${QV_TESTS_DIR}/support/GlContext.cpp
  ${QV_TESTS_DIR}/support/GlContext.h
  ${QV_TESTS_DIR}/support/GoldenPng.h
  ${QV_TESTS_DIR}/support/LogCapture.h
  ${QV_TESTS_DIR}/support/PinGlLibraries.cpp
  ${QV_TESTS_DIR}/support/PoolLeftovers.h
  ${QV_TESTS_DIR}/support/ProcessStateReset.cpp
  ${QV_TESTS_DIR}/support/ProcessStateReset.h
  ${QV_TESTS_DIR}/support/SaveSteps.h
  ${QV_TESTS_DIR}/support/SpecialFiles.h
  ${QV_TESTS_DIR}/support/StandardErrorPipe.h
  ${QV_TESTS_DIR}/support/ScopedLanguage.h
  ${QV_TESTS_DIR}/support/TempFolder.h
  ${QV_TESTS_DIR}/support/TestPaths.h
  ${QV_TESTS_DIR}/support/UnprivilegedUser.h
  ${QV_TESTS_DIR}/support/XDisplays.h
  ${QV_TESTS_DIR}/support/XGrabs.h)
target_include_directories(qv_testsupport PUBLIC ${QV_TESTS_DIR} ${CMAKE_SOURCE_DIR}/Source)
target_link_libraries(qv_testsupport PUBLIC PkgConfig::SDL2 OpenGL::GL GTest::gtest GTest::gmock PRIVATE qv_warnings)

# The real game driven frame by frame, compiled once for the end-to-end tests
# and the benchmarks that play the game on an X server of their own; its
# code is compiled as the tests' own is.
add_library(qv_testsupport_session STATIC
  ${QV_TESTS_DIR}/game/e2e/SessionDriver.cpp
  ${QV_TESTS_DIR}/game/e2e/SessionDriver.h
  ${QV_TESTS_DIR}/game/e2e/SessionSteps.h
  ${QV_TESTS_DIR}/game/e2e/XScreen.h
  ${QV_TESTS_DIR}/game/e2e/GameOnX.h)
target_include_directories(qv_testsupport_session PUBLIC ${QV_TESTS_DIR}/game/e2e)
target_compile_options(qv_testsupport_session PRIVATE $<$<BOOL:${QV_TEST_BUILD}>:-O0>)
target_link_libraries(qv_testsupport_session PUBLIC kd qv_platform qv_testsupport X11::X11 X11::Xtst
  PRIVATE PNG::PNG qv_warnings)
