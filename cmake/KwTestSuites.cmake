# One CTest entry per GoogleTest suite rather than per case: every case of a suite runs in one
# process, one after another, so the start of a large sanitized program (its relocations, the
# sanitizers' set-up, the layers' load-time set-up) is paid once per suite instead of once per
# case. GoogleTest's own output still names every case that failed.
#
# kw_add_test_suites(<target>
#     [PER_CASE <suite>...]        suites whose cases each need a process of their own (a case
#                                  that ends the process, sends it a signal or starts it anew)
#     [SHARDS <suite>=<n>...]      long suites cut into n entries, so they spread over the cores
#     [PROPERTIES <name> <value>...])  test properties of every entry
#
# The entries are named "<program>:<suite>" (<program> without its "kwtest_" prefix), the
# per-case ones "<program>:<suite>.<case>", the shards "<program>:<suite>#<i>of<n>". They are
# listed when CTest starts, from the program's --gtest_list_tests, and listed again only when
# the program or these settings are newer than the list.
set(KW_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KwTestSuitesAdd.cmake)

function(kw_add_test_suites target)
  # The arguments are read one by one (ARGV<n>), so a property value that holds a list of
  # environment settings keeps its semicolons; they travel as "<semicolon>".
  set(_mode "")
  set(_per_case "")
  set(_shards "")
  set(_props "")
  math(EXPR _last "${ARGC} - 1")
  foreach(_i RANGE 1 ${_last})
    set(_arg "${ARGV${_i}}")
    if(_arg STREQUAL "PER_CASE" OR _arg STREQUAL "SHARDS" OR _arg STREQUAL "PROPERTIES")
      set(_mode ${_arg})
    elseif(_mode STREQUAL "PER_CASE")
      string(APPEND _per_case " ${_arg}")
    elseif(_mode STREQUAL "SHARDS")
      string(APPEND _shards " ${_arg}")
    elseif(_mode STREQUAL "PROPERTIES")
      string(REPLACE ";" "<semicolon>" _arg "${_arg}")
      string(APPEND _props " [==[${_arg}]==]")
    endif()
  endforeach()
  string(REGEX REPLACE "^kwtest_" "" _short ${target})
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/suites)
  set(_list ${_dir}/${target}_tests.cmake)
  set(_include ${_dir}/${target}_include.cmake)
  file(GENERATE OUTPUT ${_include} CONTENT
"include([==[${KW_TEST_SUITES_SCRIPT}]==])
kw_test_suites_list(
  EXECUTABLE [==[$<TARGET_FILE:${target}>]==]
  PROGRAM [==[${_short}]==]
  OUTPUT [==[${_list}]==]
  SETTINGS [==[${_include}]==]
  PER_CASE${_per_case}
  SHARDS${_shards}
  PROPERTIES${_props})
include([==[${_list}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()
