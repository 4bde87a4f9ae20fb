# Every book of the test data that our reader reads, copied with xlscopy:
# xlrd, POI and LibreOffice each see the copy as they see the original (cells,
# sheet order, selected sheets, merged areas, rich-text runs, cell formats).
find_program(ROUNDTRIP_JAVA java)
if(KANBAN_SOFFICE AND ROUNDTRIP_JAVA)
  file(GLOB_RECURSE ROUNDTRIP_BOOKS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/data/*.xls
       ${CMAKE_SOURCE_DIR}/tests/data/*.XLS)
  list(SORT ROUNDTRIP_BOOKS)
  kanban_outside_check(roundtrip_readers_see_the_original 900
                       ${CMAKE_CURRENT_LIST_DIR}/roundtrip_readers_check.py
                       $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                       ${CMAKE_CURRENT_BINARY_DIR}/roundtrip_readers ${ROUNDTRIP_BOOKS})
endif()

# Read, write and read again under libFuzzer (tests/fuzz.cmake builds the
# program), seeded with the small test books: the copy of whatever reads must
# read back the same (tests/support/BookRoundTrip.h; round_trip_test.cpp
# runs the same check on every test book in the suite).
kanban_fuzz_short_run(roundtrip_fuzz RUNS 10000
  SEED "find '${CMAKE_CURRENT_SOURCE_DIR}/data/reader' -iname '*.xls' -size -40k -exec cp {} . ';'")

# The odd books of the round-trip tests as files: xlscopy's copy of each reads
# as the book did, in the engine and in every outside reader.
add_executable(odd_book_maker ${CMAKE_CURRENT_LIST_DIR}/roundtrip/odd_book_maker.cpp)
target_link_libraries(odd_book_maker PRIVATE xlsengine)
target_include_directories(odd_book_maker PRIVATE ${CMAKE_SOURCE_DIR})
kanban_outside_check(roundtrip_odd_books_readers 900
                     ${CMAKE_CURRENT_LIST_DIR}/odd_books_check.py
                     $<TARGET_FILE:odd_book_maker> $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                     ${CMAKE_CURRENT_BINARY_DIR}/roundtrip_odd_books)
