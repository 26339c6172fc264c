# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# quillon_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [PROPERTIES ...])
# One GoogleTest binary; every test in it becomes a CTest test.  The label
# "concurrency" marks suites that CI also runs under ThreadSanitizer.
include(GoogleTest)
find_package(GTest REQUIRED)

# The properties of a test that starts a JACK server of its own.  The JACK
# servers of one machine share a registry (at most 8 servers) and a metadata
# database in /dev/shm that a server going away can take from one still
# starting, so the test presets give CTest tests/jack_servers.json, which runs
# such tests one at a time.
set(QUILLON_JACK_SERVER_TEST RESOURCE_GROUPS jack:1)

function(quillon_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main quillon_warnings)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    QUILLON_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUILLON_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}" ${T_PROPERTIES})
endfunction()
