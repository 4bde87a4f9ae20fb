# Every book of the test data that our reader reads, copied with xlscopy:
# xlrd, POI and LibreOffice each see the copy as they see the original (cells,
# sheet order, selected sheets, merged areas, rich-text runs, cell formats).
find_program(ROUNDTRIP_JAVA java)
if(KANBAN_SOFFICE AND ROUNDTRIP_JAVA)
  file(GLOB_RECURSE ROUNDTRIP_BOOKS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/data/*.xls
       ${CMAKE_SOURCE_DIR}/tests/data/*.XLS)
  list(SORT ROUNDTRIP_BOOKS)
  add_test(NAME roundtrip_readers_see_the_original
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/roundtrip_readers_check.py
                   $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                   ${CMAKE_CURRENT_BINARY_DIR}/roundtrip_readers ${ROUNDTRIP_BOOKS})
  set_tests_properties(roundtrip_readers_see_the_original PROPERTIES TIMEOUT 900)
  kanban_uses_libreoffice(roundtrip_readers_see_the_original)
endif()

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

# The odd books of the round-trip tests as files: xlscopy's copy of each reads
# as the book did, in the engine and in every outside reader.
add_executable(odd_book_maker ${CMAKE_CURRENT_LIST_DIR}/roundtrip/odd_book_maker.cpp)
target_link_libraries(odd_book_maker PRIVATE xlsengine)
target_include_directories(odd_book_maker PRIVATE ${CMAKE_SOURCE_DIR})
add_test(NAME roundtrip_odd_books_readers
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/odd_books_check.py
                 $<TARGET_FILE:odd_book_maker> $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                 ${CMAKE_CURRENT_BINARY_DIR}/roundtrip_odd_books)
set_tests_properties(roundtrip_odd_books_readers PROPERTIES TIMEOUT 900)
kanban_uses_libreoffice(roundtrip_odd_books_readers)
