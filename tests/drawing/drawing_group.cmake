# The drawing group parser under libFuzzer (tests/fuzz.cmake builds the
# program), seeded with the drawing groups of a few corpus workbooks.
if(KANBAN_FUZZ_DIR)
  set(DRAWING_GROUP_FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/drawing_group_fuzz_work)
  set(DRAWING_GROUP_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/data/drawing/group_seeds)
  add_test(NAME drawing_group_fuzz_short_run
    COMMAND sh -c "rm -rf '${DRAWING_GROUP_FUZZ_WORK}' && mkdir -p '${DRAWING_GROUP_FUZZ_WORK}' && cp '${DRAWING_GROUP_SEEDS}'/* '${DRAWING_GROUP_FUZZ_WORK}/' && '${KANBAN_FUZZ_DIR}/drawing_group_fuzz' -runs=50000 -seed=1 -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=256 '${DRAWING_GROUP_FUZZ_WORK}'")
  set_tests_properties(drawing_group_fuzz_short_run PROPERTIES TIMEOUT 900 COST 200)
endif()
