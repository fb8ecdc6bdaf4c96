# kx_add_test(NAME name SOURCES ... LIBS ... [QT] [LABELS ...])
# LABELS defaults to "unit" (run under the sanitizers too); use "e2e" or "slow" for tests that
# drive whole programs or take long.
# A GoogleTest or Qt Test program registered with ctest. Qt programs run on the offscreen
# platform so that no display is needed; every test has scratch XDG config, data and cache
# folders of its own under <build>/test-home.
function(kx_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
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
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # Scratch XDG folders of its own, so that no test reads or writes the real user's settings
  # and data (Qt's file dialogs, for one, write QtProject.conf into the config folder).
  set(scratch ${CMAKE_BINARY_DIR}/test-home/${T_NAME})
  file(MAKE_DIRECTORY ${scratch}/config ${scratch}/data ${scratch}/cache)
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;KX_BIN_DIR=${CMAKE_BINARY_DIR}/bin;XDG_CONFIG_HOME=${scratch}/config;XDG_DATA_HOME=${scratch}/data;XDG_CACHE_HOME=${scratch}/cache"
    LABELS "${T_LABELS}")
endfunction()
