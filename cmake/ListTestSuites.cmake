# Lists the test suites of one GoogleTest program and writes the CTest file
# that runs each suite in a process of its own (see TestSuites.cmake):
#   cmake -DTARGET=<name> -DEXECUTABLE=<path> -DWORKING_DIR=<dir> -DOUTPUT=<file>
#         -DISOLATE=<suite|suite...> -DPROPS_FILE=<file> -P ListTestSuites.cmake
cmake_minimum_required(VERSION 3.20)

execute_process(
  COMMAND ${EXECUTABLE} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIR}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TARGET} could not list its tests (${status}):\n${listing}\n${errors}")
endif()

string(REPLACE "|" ";" isolate "${ISOLATE}")
file(STRINGS ${PROPS_FILE} props)
string(JOIN " " props ${props})

# One line of the listing per list item; brackets would split CMake lists.
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(out "# Written by ListTestSuites.cmake after ${TARGET} was linked.\n")
set(suite "")
set(count 0)
macro(add_one name filter)
  string(APPEND out "add_test([=[${name}]=] [=[${EXECUTABLE}]=] [=[--gtest_filter=${filter}]=])\n")
  string(APPEND out "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIR}]=] ${props})\n")
  math(EXPR count "${count} + 1")
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    if(NOT suite IN_LIST isolate)
      add_one("${TARGET}.${suite}" "${suite}.*")
    endif()
  elseif(line MATCHES "^  ([^ ]+)( .*)?$" AND suite IN_LIST isolate)
    add_one("${TARGET}.${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TARGET} lists no tests:\n${listing}")
endif()

file(WRITE ${OUTPUT}.new "${out}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
