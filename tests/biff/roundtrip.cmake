# Read, write and read again under libFuzzer, built with clang on the engine's
# sources and seeded with the small test books: the copy of whatever reads
# must read back the same (tests/support/book_round_trip.h; the suite runs the
# same check on every test book in round_trip_test.cpp).
find_program(ROUNDTRIP_CLANGXX NAMES clang++-14 clang++)
if(ROUNDTRIP_CLANGXX)
  set(ROUNDTRIP_FUZZ ${CMAKE_CURRENT_BINARY_DIR}/roundtrip_fuzz)
  file(GLOB ROUNDTRIP_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/workbook/*.cpp
       ${CMAKE_SOURCE_DIR}/biff/*.cpp ${CMAKE_SOURCE_DIR}/formula/*.cpp
       ${CMAKE_SOURCE_DIR}/drawing/*.cpp)
  file(GLOB ROUNDTRIP_FUZZ_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/workbook/*.h
       ${CMAKE_SOURCE_DIR}/biff/*.h ${CMAKE_SOURCE_DIR}/formula/*.h ${CMAKE_SOURCE_DIR}/drawing/*.h
       ${CMAKE_SOURCE_DIR}/tests/support/*.h)
  set(ROUNDTRIP_FUZZ_MAIN ${CMAKE_CURRENT_SOURCE_DIR}/biff/roundtrip/roundtrip_fuzz.cpp)
  add_custom_command(OUTPUT ${ROUNDTRIP_FUZZ}
    COMMAND ${ROUNDTRIP_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} ${ROUNDTRIP_FUZZ_SOURCES}
            ${ROUNDTRIP_FUZZ_MAIN} -o ${ROUNDTRIP_FUZZ}
    DEPENDS ${ROUNDTRIP_FUZZ_SOURCES} ${ROUNDTRIP_FUZZ_HEADERS} ${ROUNDTRIP_FUZZ_MAIN}
    COMMENT "Building the read-write-read fuzz target with clang")
  add_custom_target(roundtrip_fuzz_target ALL DEPENDS ${ROUNDTRIP_FUZZ})
  set(ROUNDTRIP_FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/roundtrip_fuzz_work)
  set(ROUNDTRIP_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader)
  add_test(NAME roundtrip_fuzz_short_run
    COMMAND sh -c "rm -rf '${ROUNDTRIP_FUZZ_WORK}' && mkdir -p '${ROUNDTRIP_FUZZ_WORK}' && find '${ROUNDTRIP_SEEDS}' -iname '*.xls' -size -40k -exec cp {} '${ROUNDTRIP_FUZZ_WORK}/' ';' && '${ROUNDTRIP_FUZZ}' -runs=10000 -seed=1 -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=256 '${ROUNDTRIP_FUZZ_WORK}'")
  set_tests_properties(roundtrip_fuzz_short_run PROPERTIES TIMEOUT 900)
endif()
