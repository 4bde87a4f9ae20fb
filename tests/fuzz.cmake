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

# A bounded run of the fuzz program PROGRAM, the test PROGRAM_short_run, over a
# fresh corpus folder each time so that it does not depend on earlier runs:
#   kanban_fuzz_short_run(PROGRAM RUNS n SEED command [WORK folder] [MAX_LEN bytes]
#                         [MALLOC_LIMIT_MB mb] [TIMEOUT seconds] [ENV VAR=value...])
# SEED is a shell command that fills the current folder, the corpus, with the
# seeds. The corpus is WORK (<PROGRAM>_work in the build folder); inputs are up
# to 65536 bytes, allocations up to 256 MB, the whole run up to 900 seconds.
# Does nothing without a fuzz build.
function(kanban_fuzz_short_run program)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "RUNS;SEED;WORK;MAX_LEN;MALLOC_LIMIT_MB;TIMEOUT"
                        "ENV")
  if(NOT KANBAN_FUZZ_DIR)
    return()
  endif()
  if(NOT FUZZ_WORK)
    set(FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/${program}_work)
  endif()
  if(NOT FUZZ_MAX_LEN)
    set(FUZZ_MAX_LEN 65536)
  endif()
  if(NOT FUZZ_MALLOC_LIMIT_MB)
    set(FUZZ_MALLOC_LIMIT_MB 256)
  endif()
  if(NOT FUZZ_TIMEOUT)
    set(FUZZ_TIMEOUT 900)
  endif()
  set(run "rm -rf '${FUZZ_WORK}' && mkdir -p '${FUZZ_WORK}' && (cd '${FUZZ_WORK}' && ${FUZZ_SEED}) && '${KANBAN_FUZZ_DIR}/${program}' -runs=${FUZZ_RUNS} -seed=1 -max_len=${FUZZ_MAX_LEN} -rss_limit_mb=1024 -malloc_limit_mb=${FUZZ_MALLOC_LIMIT_MB} '${FUZZ_WORK}'")
  if(FUZZ_ENV)
    add_test(NAME ${program}_short_run COMMAND ${CMAKE_COMMAND} -E env ${FUZZ_ENV} sh -c "${run}")
  else()
    add_test(NAME ${program}_short_run COMMAND sh -c "${run}")
  endif()
  set_tests_properties(${program}_short_run PROPERTIES TIMEOUT ${FUZZ_TIMEOUT} COST 200)
endfunction()
