# The fuzz targets' project (tests/fuzz/), built by the main build as an external project with
# clang; tests/CMakeLists.txt registers one test per target (label fuzz).
# Included before the engine's folders on purpose: Ninja starts the ready steps in the order the
# build file lists them, so the fuzz build (one step that compiles the whole engine again) starts
# at the beginning and runs beside the main build, instead of last, after it.
option(QRVN_FUZZ "Build the fuzz targets with clang and run each briefly (label fuzz)" ON)
set(QRVN_FUZZ_SECONDS 3 CACHE STRING "Seconds each fuzz target runs")
find_program(QRVN_CLANGXX NAMES clang++ clang++-14)
set(QRVN_FUZZ_BINARY_DIR ${CMAKE_BINARY_DIR}/tests/fuzz)
if(QRVN_FUZZ AND QRVN_CLANGXX)
  include(ExternalProject)
  ExternalProject_Add(qrvn_fuzzers
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests/fuzz
    BINARY_DIR ${QRVN_FUZZ_BINARY_DIR}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${QRVN_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
elseif(QRVN_FUZZ)
  message(WARNING "clang++ not found: the fuzz targets are not built")
endif()
