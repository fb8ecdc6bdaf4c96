# kx_add_test(NAME name SOURCES ... LIBS ... [QT] [LABELS ...] [ARGS ...])
# LABELS defaults to "unit" (run under the sanitizers too); use "e2e" or "slow" for tests that
# drive whole programs or take long. ARGS go to the program (a filter of its cases).
#
# kx_add_test_run(NAME name PROGRAM test [LABELS ...] [ARGS ...])
# Registers test program `test` once more, with other arguments and labels: its slow cases
# apart from the others.
# A GoogleTest or Qt Test program registered with ctest. Qt programs run on the offscreen
# platform so that no display is needed; every test has scratch XDG config, data and cache
# folders of its own under <build>/test-home.
function(kx_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  kx_test_environment(${T_NAME} environment)
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}" LABELS "${T_LABELS}")
endfunction()

function(kx_add_test_run)
  cmake_parse_arguments(T "" "NAME;PROGRAM" "LABELS;ARGS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_PROGRAM} ${T_ARGS})
  kx_test_environment(${T_NAME} environment)
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}" LABELS "${T_LABELS}")
endfunction()

# The environment of test `name`: offscreen Qt, the test data and program folders, and scratch
# XDG folders of its own, so that no test reads or writes the real user's settings and data
# (Qt's file dialogs, for one, write QtProject.conf into the config folder).
function(kx_test_environment name out)
  set(scratch ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${scratch}/config ${scratch}/data ${scratch}/cache)
  set(${out} "QT_QPA_PLATFORM=offscreen;KX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;KX_BIN_DIR=${CMAKE_BINARY_DIR}/bin;XDG_CONFIG_HOME=${scratch}/config;XDG_DATA_HOME=${scratch}/data;XDG_CACHE_HOME=${scratch}/cache" PARENT_SCOPE)
endfunction()

# kx_add_unprivileged_cases(TEST name GTEST_FILTER filter | QT_FUNCTIONS function...)
# The cases of test program `name` about what file permissions forbid, which the super-user is
# not bound by, registered once more as "<name>_unprivileged" with the label "unprivileged".
# They run through tests/run-as-test-user: as the user that KX_TEST_USER names when it is set
# (CI does, running as root), else as the caller. Each such case begins with
# KX_GTEST_REQUIRE_UNPRIVILEGED() or KX_QTEST_REQUIRE_UNPRIVILEGED() (tests/Unprivileged.h):
# as root it skips, except here under CI=true, where it fails.
function(kx_add_unprivileged_cases)
  cmake_parse_arguments(U "" "TEST;GTEST_FILTER" "QT_FUNCTIONS" ${ARGN})
  if(NOT U_TEST OR (NOT U_GTEST_FILTER AND NOT U_QT_FUNCTIONS))
    message(FATAL_ERROR "kx_add_unprivileged_cases: TEST and GTEST_FILTER or QT_FUNCTIONS are required")
  endif()
  if(U_GTEST_FILTER)
    set(selection --gtest_filter=${U_GTEST_FILTER})
  else()
    set(selection ${U_QT_FUNCTIONS})
  endif()
  set(name ${U_TEST}_unprivileged)
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/run-as-test-user $<TARGET_FILE:${U_TEST}> ${selection})
  kx_test_environment(${name} environment)
  # A filter that selects nothing would pass without running a case.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${environment};KX_TEST_UNPRIVILEGED=1"
    LABELS unprivileged
    FAIL_REGULAR_EXPRESSION "Running 0 tests from"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]|SKIP   : ")
endfunction()
