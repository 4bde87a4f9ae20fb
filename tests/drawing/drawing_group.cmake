# The drawing group parser under libFuzzer (tests/fuzz.cmake builds the
# program), seeded with the drawing groups of a few corpus workbooks.
kanban_fuzz_short_run(drawing_group_fuzz RUNS 50000
  SEED "cp '${CMAKE_CURRENT_SOURCE_DIR}/data/drawing/group_seeds'/* .")
