# CTest runs a GoogleTest program one test suite per process: the suite's
# tests share the process and its start-up, and every suite passes whatever
# ran before it in the same process (each program also passes with
# --gtest_shuffle). Suites whose tests need a process of their own are named
# with ISOLATE and get one process per test.
#
# qv_add_test_suites(<target> [ISOLATE <suite>...] [PROPERTIES <ctest properties>...])
#
# The suites are listed by the program itself after each link (so a new test
# needs no change here) and written to a file CTest reads when it starts.

set(QV_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake)

function(qv_add_test_suites target)
  cmake_parse_arguments(S "" "" "ISOLATE;PROPERTIES" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/suites)
  set(ctest_file ${dir}/${target}.cmake)
  string(REPLACE ";" "|" isolate "${S_ISOLATE}")
  # Properties go through a file so that lists and quotes in them survive.
  set(props_file ${dir}/${target}.props)
  set(props "")
  foreach(p ${S_PROPERTIES})
    string(APPEND props "${p}\n")
  endforeach()
  file(WRITE ${props_file}.new "${props}")
  file(COPY_FILE ${props_file}.new ${props_file} ONLY_IF_DIFFERENT)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            -DTARGET=${target}
            -DEXECUTABLE=$<TARGET_FILE:${target}>
            -DWORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -DOUTPUT=${ctest_file}
            -DISOLATE=${isolate}
            -DPROPS_FILE=${props_file}
            -P ${QV_TEST_SUITES_SCRIPT}
    VERBATIM)
  # A build that has not linked the program yet leaves the file missing; CTest
  # then reports the program as not built instead of passing silently.
  if(NOT EXISTS ${ctest_file})
    file(WRITE ${ctest_file} "add_test([=[${target}.NOT_BUILT]=] ${CMAKE_COMMAND} -E false)\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()
