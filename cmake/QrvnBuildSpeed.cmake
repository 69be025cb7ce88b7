# What makes the build and the test run fast, for the main build and the fuzz project alike
# (docs/ARCHITECTURE.md, Build says why each is here).
include(CheckLinkerFlag)

# The linker: lld when the compiler can use it (several times faster than ld.bfd on the large
# sanitized test programs), the compiler's default otherwise.
set(QRVN_LINKER "auto" CACHE STRING "Linker: auto (lld when usable), lld, or default")
set_property(CACHE QRVN_LINKER PROPERTY STRINGS auto lld default)
set(QRVN_LINK_OPTIONS "")
if(QRVN_LINKER STREQUAL "auto" OR QRVN_LINKER STREQUAL "lld")
  check_linker_flag(CXX "-fuse-ld=lld" QRVN_HAS_LLD)
  if(QRVN_HAS_LLD)
    set(QRVN_LINK_OPTIONS -fuse-ld=lld)
  elseif(QRVN_LINKER STREQUAL "lld")
    message(FATAL_ERROR "QRVN_LINKER=lld, but ${CMAKE_CXX_COMPILER} cannot link with lld")
  endif()
endif()

# Compiling through pipes: the compiler hands its assembly to the assembler through a pipe rather
# than a file in the temporary folder (a sanitized test source's assembly runs to tens of
# megabytes, several at once in a parallel build, and the temporary folder may be small).
set(QRVN_COMPILE_OPTIONS -pipe)

# Thin archives: a static library lists its objects instead of holding a second copy of them
# (GNU and LLVM ar; Apple's ar has no such archives). Nothing installs the libraries.
if(NOT APPLE)
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> --thin qc <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> --thin q <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()

# Precompiled headers: the standard headers the engine's sources share, and for the test
# programs GoogleTest and GoogleMock as well. Every source is also compiled without them in the
# fuzz project, so a missing #include still fails the test command.
# A compiler launcher such as ccache caches nothing that uses a precompiled header unless its
# sloppiness allows it (CCACHE_SLOPPINESS=pch_defines,time_macros); without that, the default is
# off, so that a cached build stays cached.
set(qrvn_pch_default ON)
if("${CMAKE_CXX_COMPILER_LAUNCHER}" MATCHES "ccache"
   AND NOT "$ENV{CCACHE_SLOPPINESS}" MATCHES "pch_defines")
  set(qrvn_pch_default OFF)
endif()
option(QRVN_PRECOMPILE_HEADERS "Precompile the shared standard and test headers"
       ${qrvn_pch_default})

set(QRVN_PCH_STANDARD
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <ostream> <set> <stop_token> <string> <string_view> <utility>
  <variant> <vector>)
set(QRVN_PCH_TESTS ${QRVN_PCH_STANDARD}
  <fstream> <sstream> <thread> <gtest/gtest.h> <gmock/gmock.h>)
# The Qt headers of the views and their tests, added to one of the sets above.
set(QRVN_PCH_QT <QtCore/QObject> <QtGui/QColor> <QtGui/QFont> <QtGui/QPainter>
  <QtWidgets/QWidget>)

# qrvn_precompile(<target> STANDARD|TESTS)
function(qrvn_precompile target set)
  if(QRVN_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${QRVN_PCH_${set}})
  endif()
endfunction()

# Unity builds of the test programs: their sources compiled a batch at a time, so that the
# headers and the GoogleTest and GoogleMock templates they share are compiled once per batch.
# A batch is one translation unit, so each test source keeps its own helpers in
# `namespace QRVN_UNITY_ID { … }`: a namespace named for the source in a unity build and an
# unnamed one otherwise.
option(QRVN_UNITY_BUILD "Compile the test programs' sources in batches" OFF)
set(QRVN_UNITY_BATCH_SIZE 8 CACHE STRING "Test sources per unity batch")
# qrvn_unity(<target>)
function(qrvn_unity target)
  if(QRVN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${QRVN_UNITY_BATCH_SIZE} UNITY_BUILD_UNIQUE_ID QRVN_UNITY_ID)
  else()
    target_compile_definitions(${target} PRIVATE QRVN_UNITY_ID=)
  endif()
endfunction()
