include(GenerateExportHeader)

# The generated export headers, one a shared library: "<name>_export.h" with <NAME>_EXPORT.
set(KX_EXPORT_HEADER_DIR ${CMAKE_BINARY_DIR}/export)

# kx_add_library(NAME name [STATIC] [SOURCES ...] [PUBLIC ...] [PRIVATE ...])
# A library of the product: shared unless STATIC. Includes are written from the repository root,
# so every library puts the root on its users' include path. PUBLIC lists what its headers
# include (its users need it too), PRIVATE what only its sources use. Sources may also be added
# later with target_sources() from the folders that hold them.
# Symbols are hidden by default; a shared library gets "<name>_export.h" whose macro
# <NAME>_EXPORT marks the classes and functions it exports.
function(kx_add_library)
  cmake_parse_arguments(L "STATIC" "NAME" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT L_NAME)
    message(FATAL_ERROR "kx_add_library: NAME is required")
  endif()
  if(L_STATIC)
    add_library(${L_NAME} STATIC ${L_SOURCES})
  else()
    add_library(${L_NAME} SHARED ${L_SOURCES})
  endif()
  target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${KX_EXPORT_HEADER_DIR})
  target_link_libraries(${L_NAME} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  if(NOT L_STATIC)
    generate_export_header(${L_NAME} EXPORT_FILE_NAME ${KX_EXPORT_HEADER_DIR}/${L_NAME}_export.h)
  endif()
endfunction()

# kx_add_fuzzer(NAME name SOURCES ... [LIBS ...] [CORPUS dir] [OPTIONS -dict=file ...])
# A libFuzzer program with AddressSanitizer and UndefinedBehaviorSanitizer (preset "fuzz").
# The code under test is compiled into SOURCES (or an instrumented library in LIBS), so that
# libFuzzer's coverage instrumentation reaches it. With CORPUS, ctest runs every seed in that
# folder once (test "<name>_corpus"), so a seed that crashes fails the fuzz build's tests; an
# lsan.supp beside the target's CMakeLists.txt is used. OPTIONS (libFuzzer's, such as a
# dictionary) go on that test's command line, where CI's fuzzing runs take them from too.
function(kx_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS;OPTIONS" ${ARGN})
  if(NOT F_NAME OR NOT F_SOURCES)
    message(FATAL_ERROR "kx_add_fuzzer: NAME and SOURCES are required")
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  # The sources compiled in include their library's export header.
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${KX_EXPORT_HEADER_DIR})
  target_compile_options(${F_NAME} PRIVATE ${KX_FUZZ_FLAGS})
  target_link_options(${F_NAME} PRIVATE ${KX_FUZZ_FLAGS})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES AUTOMOC OFF)
  if(F_CORPUS)
    get_filename_component(corpus "${F_CORPUS}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT IS_DIRECTORY "${corpus}")
      message(FATAL_ERROR "kx_add_fuzzer(${F_NAME}): no corpus folder ${F_CORPUS}")
    endif()
    # -runs=0 reads the corpus, runs each input once and exits.
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} -runs=0 ${F_OPTIONS} ${corpus})
    set_tests_properties(${F_NAME}_corpus PROPERTIES LABELS fuzz)
    # Leaks of system libraries that the area's targets may suppress (CI's fuzzing runs take
    # their environment from this test).
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp)
      set_property(TEST ${F_NAME}_corpus APPEND PROPERTY ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
    endif()
  endif()
endfunction()
