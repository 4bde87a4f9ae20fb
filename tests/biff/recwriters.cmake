# Books whose records come from the record writers and the cell writer, opened
# by outside readers (python3-olefile, python3-xlrd, Apache POI, LibreOffice,
# Gnumeric): the same values, numbers bit-exact through xlrd.
set(RECWRITERS_DIR ${CMAKE_CURRENT_LIST_DIR}/recwriters)
set(RECWRITERS_WORK ${CMAKE_CURRENT_BINARY_DIR}/recwriters_work)

add_executable(cell_book_writer ${RECWRITERS_DIR}/cell_book_writer.cpp
               ${CMAKE_CURRENT_LIST_DIR}/books/test_books.cpp)
target_link_libraries(cell_book_writer PRIVATE xlsengine)

set(RECWRITERS_CHECK /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/../tools/readers.py book
    $<TARGET_FILE:cell_book_writer>)
find_program(RECWRITERS_JAVA java)
find_program(RECWRITERS_SOFFICE soffice)
find_program(RECWRITERS_SSCONVERT ssconvert)

foreach(book run large)
  set(readers olefile xlrd)
  if(RECWRITERS_JAVA)
    list(APPEND readers poi)
  endif()
  if(RECWRITERS_SOFFICE)
    list(APPEND readers libreoffice)
  endif()
  if(RECWRITERS_SSCONVERT)
    list(APPEND readers gnumeric)
  endif()
  foreach(reader ${readers})
    set(name recwriters_${book}_book_${reader})
    add_test(NAME ${name} COMMAND ${RECWRITERS_CHECK} ${RECWRITERS_WORK}/${book}_${reader}
             ${reader})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "RECWRITERS_BOOK=${book}" TIMEOUT 600)
    if(reader STREQUAL "libreoffice")
      kanban_uses_libreoffice(${name})
    endif()
  endforeach()
endforeach()

add_test(NAME recwriters_random_numbers_xlrd
         COMMAND /usr/bin/python3 ${RECWRITERS_DIR}/exact_numbers.py
                 $<TARGET_FILE:cell_book_writer> ${RECWRITERS_WORK}/random_xlrd)
