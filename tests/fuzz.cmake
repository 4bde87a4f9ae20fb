# The libFuzzer programs need clang, so they come from a build of their own over
# this source tree (KANBAN_FUZZ, tests/fuzz_targets.cmake): the engine compiled
# once, in parallel, instrumented, and each fuzz main linked against it.
# KANBAN_FUZZ_BIN names the programs' folder of such a build made elsewhere (the
# sanitizer build takes the normal build's); otherwise this build makes one in
# <build>/fuzz, with KANBAN_FUZZ_JOBS compile jobs beside its own.
# Sets KANBAN_FUZZ_DIR to the folder of the programs, or leaves it empty.
set(KANBAN_FUZZ_BIN "" CACHE PATH "Folder of fuzz programs built elsewhere")
set(KANBAN_FUZZ_JOBS 4 CACHE STRING "Compile jobs of the fuzz build")
set(KANBAN_FUZZ_DIR "")
find_program(KANBAN_CLANGXX NAMES clang++-14 clang++)
if(KANBAN_FUZZ_BIN)
  set(KANBAN_FUZZ_DIR ${KANBAN_FUZZ_BIN})
elseif(KANBAN_CLANGXX)
  include(ExternalProject)
  set(KANBAN_FUZZ_BUILD ${CMAKE_BINARY_DIR}/fuzz)
  ExternalProject_Add(fuzz_targets
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${KANBAN_FUZZ_BUILD}
    PREFIX ${CMAKE_BINARY_DIR}/fuzz-steps
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${KANBAN_CLANGXX} -DCMAKE_BUILD_TYPE=Debug -DKANBAN_FUZZ=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${KANBAN_FUZZ_JOBS}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND "")
  set(KANBAN_FUZZ_DIR ${KANBAN_FUZZ_BUILD}/bin)
endif()
