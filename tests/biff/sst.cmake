# The shared string table read back by outside readers (python3-xlrd, python3-olefile).
add_executable(sst_export_book ${CMAKE_CURRENT_LIST_DIR}/sst/sst_export_book.cpp)
target_link_libraries(sst_export_book PRIVATE xlsengine)
add_test(NAME sst_outside_readers
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/sst_outside_check.py
                 $<TARGET_FILE:sst_export_book>)
# Tables written by other programs: our texts equal python3-xlrd's.
add_test(NAME sst_corpus_xlrd
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/sst_corpus_check.py
                 $<TARGET_FILE:biff_tests> ${CMAKE_CURRENT_SOURCE_DIR}/data/sst)
if(KANBAN_SOFFICE)
  kanban_uses_libreoffice(sst_corpus_xlrd)  # with a book of long strings LibreOffice writes
endif()

# A whole workbook around the engine's string table (8221 strings, long strings
# across CONTINUE), opened by the outside readers of tests/tools/readers.py.
add_executable(sst_book_writer ${CMAKE_CURRENT_LIST_DIR}/sst/sst_book_writer.cpp
               ${CMAKE_CURRENT_LIST_DIR}/books/test_books.cpp)
target_link_libraries(sst_book_writer PRIVATE xlsengine)
set(SST_BOOK_CHECK /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/../tools/readers.py book
    $<TARGET_FILE:sst_book_writer>)
set(SST_BOOK_WORK ${CMAKE_CURRENT_BINARY_DIR}/sst_book_work)
foreach(reader olefile xlrd)
  add_test(NAME sst_book_${reader} COMMAND ${SST_BOOK_CHECK} ${SST_BOOK_WORK}/${reader} ${reader})
endforeach()
find_program(SST_JAVA java)
if(SST_JAVA)
  add_test(NAME sst_book_poi COMMAND ${SST_BOOK_CHECK} ${SST_BOOK_WORK}/poi poi)
  set_tests_properties(sst_book_poi PROPERTIES TIMEOUT 300)
endif()
find_program(SST_SOFFICE soffice)
if(SST_SOFFICE)
  add_test(NAME sst_book_libreoffice
           COMMAND ${SST_BOOK_CHECK} ${SST_BOOK_WORK}/libreoffice libreoffice)
  set_tests_properties(sst_book_libreoffice PROPERTIES TIMEOUT 300)
  kanban_uses_libreoffice(sst_book_libreoffice)
endif()
