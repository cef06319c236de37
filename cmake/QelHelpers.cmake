# Build helpers shared by every folder.

# Warnings every target of ours compiles with.
function(qel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Test programs' own code is compiled at -O1: a fifth less compiler time than -O2 for code that
# mostly sets up cases and compares results. The code under test is the libraries', compiled
# as the program is. For every target that holds test code (programs, their helpers, the
# precompiled headers they share, which must be built with the same flags).
function(qel_test_code target)
  qel_warnings(${target})
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# Test programs link with LLVM's lld where it is installed: about a third of the GNU linker's
# time for a hundred programs. The program and its libraries keep the system's linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QEL_HAVE_LLD)

# qel_add_test(name lib1 lib2 ... [SOURCES a.cpp b.cpp] [LABELS l] [ENV K=V ...] [COST seconds])
# Builds one GoogleTest executable from the given sources (default: name.cpp in the
# calling folder), links the libraries under test and registers it with ctest. The helpers
# shared by the test programs (tests/support) and the calling folder are on the include path.
# Library sources are never compiled into a test: tests link the static libraries.
# COST is the test's usual time on two cores: on a machine without ctest's record of earlier
# runs (a fresh clone, CI) tests start in the order they are declared, and the longest, when
# declared late, ran alone at the end while the other core waited. ctest starts the costly
# ones first.
function(qel_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;COST" "SOURCES;LABELS;ENV" ${ARGN})
  set(libs ${T_UNPARSED_ARGUMENTS})
  if(NOT T_SOURCES)
    set(T_SOURCES ${name}.cpp)
  endif()
  add_executable(${name} ${T_SOURCES})
  qel_test_code(${name})
  if(QEL_HAVE_LLD)
    target_link_options(${name} PRIVATE -fuse-ld=lld)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  qel_test_pch(${name} "${libs}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_COST)
    set_tests_properties(${name} PROPERTIES COST ${T_COST})
  endif()
endfunction()

# Precompiled headers for the Qt-heavy targets. A fresh machine (CI, a new user) has an empty
# ccache, where they save about a minute of compiler time per build on two cores. GCC's
# precompiled headers are not reproducible (two builds of the same header differ), so a new
# build folder misses ccache for every file that uses one; an existing folder keeps its
# header and still hits. -DQEL_PCH=OFF trades the first for the second.
if(NOT DEFINED QEL_PCH)
  set(QEL_PCH ON)
endif()
set(QEL_PCH ${QEL_PCH} CACHE BOOL "Precompile the Qt headers of the Qt-heavy targets")
set(QEL_QT_PCH_HEADERS <QtCore/QObject> <QtCore/QString> <QtCore/QTimer> <QtGui/QImage>
    <QtGui/QPainter> <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QMainWindow>
    <QtWidgets/QApplication> <vector> <string>)

# qel_qt_pch(target): the Qt headers precompiled for a Qt library of ours. The first library
# named precompiles them and the others take its header (they compile with the same flags):
# one precompile instead of one per library, some 8 s of compiler time each.
function(qel_qt_pch target)
  if(NOT QEL_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY QEL_QT_PCH_OWNER)
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${QEL_QT_PCH_HEADERS})
    set_property(GLOBAL PROPERTY QEL_QT_PCH_OWNER ${target})
  endif()
endfunction()

# Test programs share two precompiled headers (same flags as every test): the Qt headers with
# GoogleTest for those that use Qt, GoogleTest, GoogleMock and the standard headers most tests
# include for the others (parsing those alone is some 2 s a file).
set(QEL_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h> <chrono> <filesystem> <string> <thread> <vector>)
function(qel_test_pch name libs)
  if(NOT QEL_PCH)
    return()
  endif()
  list(FILTER libs INCLUDE REGEX "^qel_(.*_gui|shell|app|platform)$")
  if(libs)
    set(pch qel_test_pch)
    set(headers ${QEL_QT_PCH_HEADERS} <gtest/gtest.h>)
    set(qt Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)
    set(pic "")
  else()
    set(pch qel_test_plain_pch)
    set(headers ${QEL_TEST_PCH_HEADERS})
    set(qt "")
    # Some of these use Qt through a library of ours, and Qt has everything that uses it
    # compiled position-independent; a precompiled header is only taken by a compile with
    # the same setting, so the header and all its users are.
    set(pic -fPIC)
  endif()
  if(NOT TARGET ${pch})
    file(WRITE ${CMAKE_BINARY_DIR}/${pch}.cpp "// Holds precompiled headers of the test programs.\n")
    add_library(${pch} STATIC ${CMAKE_BINARY_DIR}/${pch}.cpp)
    qel_test_code(${pch})
    target_compile_options(${pch} PRIVATE ${pic})
    target_link_libraries(${pch} PRIVATE ${qt} GTest::gtest GTest::gmock Threads::Threads)
    target_precompile_headers(${pch} PRIVATE ${headers})
  endif()
  target_compile_options(${name} PRIVATE ${pic})
  target_precompile_headers(${name} REUSE_FROM ${pch})
endfunction()
