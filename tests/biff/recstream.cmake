# The default record lists written as a whole workbook and opened by outside
# readers (python3-olefile, python3-xlrd, Apache POI, LibreOffice, Gnumeric).
set(RECSTREAM_DIR ${CMAKE_CURRENT_LIST_DIR}/recstream)
set(RECSTREAM_WORK ${CMAKE_CURRENT_BINARY_DIR}/recstream_work)

add_executable(default_book_writer ${RECSTREAM_DIR}/default_book_writer.cpp
               ${CMAKE_CURRENT_LIST_DIR}/books/test_books.cpp)
target_link_libraries(default_book_writer PRIVATE xlsengine)

set(RECSTREAM_CHECK /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/../tools/readers.py book
    $<TARGET_FILE:default_book_writer>)
foreach(reader olefile xlrd)
  add_test(NAME recstream_default_book_${reader}
           COMMAND ${RECSTREAM_CHECK} ${RECSTREAM_WORK}/${reader} ${reader})
endforeach()
find_program(RECSTREAM_JAVA java)
if(RECSTREAM_JAVA)
  add_test(NAME recstream_default_book_poi COMMAND ${RECSTREAM_CHECK} ${RECSTREAM_WORK}/poi poi)
  set_tests_properties(recstream_default_book_poi PROPERTIES TIMEOUT 300)
endif()
find_program(RECSTREAM_SOFFICE soffice)
if(RECSTREAM_SOFFICE)
  add_test(NAME recstream_default_book_libreoffice
           COMMAND ${RECSTREAM_CHECK} ${RECSTREAM_WORK}/libreoffice libreoffice)
  set_tests_properties(recstream_default_book_libreoffice PROPERTIES TIMEOUT 300)
  kanban_uses_libreoffice(recstream_default_book_libreoffice)
endif()
find_program(RECSTREAM_SSCONVERT ssconvert)
if(RECSTREAM_SSCONVERT)
  add_test(NAME recstream_default_book_gnumeric
           COMMAND ${RECSTREAM_CHECK} ${RECSTREAM_WORK}/gnumeric gnumeric)
  set_tests_properties(recstream_default_book_gnumeric PROPERTIES TIMEOUT 300)
endif()

# The record stream and storages under libFuzzer (tests/fuzz.cmake builds the
# program), seeded with the compound-document test files.
kanban_fuzz_short_run(recstream_fuzz RUNS 40000 WORK ${RECSTREAM_WORK}/fuzz TIMEOUT 600
  SEED "cp '${CMAKE_CURRENT_SOURCE_DIR}/data/cfb'/*.xls .")
