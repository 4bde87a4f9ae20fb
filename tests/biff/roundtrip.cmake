# Read, write and read again under libFuzzer (tests/fuzz.cmake builds the
# program), seeded with the small test books: the copy of whatever reads must
# read back the same (tests/support/BookRoundTrip.h; round_trip_test.cpp
# runs the same check on every test book in the suite).
if(KANBAN_FUZZ_DIR)
  set(ROUNDTRIP_FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/roundtrip_fuzz_work)
  set(ROUNDTRIP_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader)
  add_test(NAME roundtrip_fuzz_short_run
    COMMAND sh -c "rm -rf '${ROUNDTRIP_FUZZ_WORK}' && mkdir -p '${ROUNDTRIP_FUZZ_WORK}' && find '${ROUNDTRIP_SEEDS}' -iname '*.xls' -size -40k -exec cp {} '${ROUNDTRIP_FUZZ_WORK}/' ';' && '${KANBAN_FUZZ_DIR}/roundtrip_fuzz' -runs=10000 -seed=1 -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=256 '${ROUNDTRIP_FUZZ_WORK}'")
  set_tests_properties(roundtrip_fuzz_short_run PROPERTIES TIMEOUT 900 COST 200)
endif()
