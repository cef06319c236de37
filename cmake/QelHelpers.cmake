# Build helpers shared by every folder.

# Warnings every target of ours compiles with.
function(qel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# qel_add_test(name lib1 lib2 ... [SOURCES a.cpp b.cpp] [LABELS l] [ENV K=V ...])
# Builds one GoogleTest executable from the given sources (default: name.cpp in the
# calling folder), links the libraries under test and registers it with ctest. The helpers
# shared by the test programs (tests/support) and the calling folder are on the include path.
# Library sources are never compiled into a test: tests link the static libraries.
function(qel_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LABELS;ENV" ${ARGN})
  set(libs ${T_UNPARSED_ARGUMENTS})
  if(NOT T_SOURCES)
    set(T_SOURCES ${name}.cpp)
  endif()
  add_executable(${name} ${T_SOURCES})
  qel_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
