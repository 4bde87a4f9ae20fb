# Sheets built through the workbook component as an outside reader
# (python3-xlrd) sees them: names, values, formats of new and replaced cells,
# DIMENSIONS of sheets whose cells lie in row 0 or column 0.
add_executable(sheets_book ${CMAKE_CURRENT_LIST_DIR}/samples/sheets_book.cpp)
target_link_libraries(sheets_book PRIVATE xlsengine)
if(EXISTS /usr/bin/python3)
  add_test(NAME SheetsXlrd
    COMMAND sh -c "rm -f \"$1\" && \"$2\" \"$1\" && /usr/bin/python3 \"$3\" \"$1\""
      sh ${CMAKE_CURRENT_BINARY_DIR}/sheets_sample.xls $<TARGET_FILE:sheets_book>
      ${CMAKE_CURRENT_SOURCE_DIR}/workbook/sheets_xlrd.py)
endif()

# The same sample as every outside reader sees it.
if(EXISTS /usr/bin/python3)
  add_test(NAME SheetsReadersAgree
    COMMAND sh -c "rm -f \"$1\" && \"$2\" \"$1\" && /usr/bin/python3 \"$3\" agree \"$1\" xlrd poi libreoffice gnumeric"
      sh ${CMAKE_CURRENT_BINARY_DIR}/sheets_sample_agree.xls $<TARGET_FILE:sheets_book>
      ${CMAKE_SOURCE_DIR}/tests/tools/readers.py)
  kanban_uses_libreoffice(SheetsReadersAgree)
endif()

# The sheet a new book and a read book with an added sheet open on, as
# Gnumeric (through tests/tools/outside.py) and xlrd see it.
add_executable(active_sheet_book ${CMAKE_CURRENT_LIST_DIR}/samples/active_sheet_book.cpp)
target_link_libraries(active_sheet_book PRIVATE xlsengine)
find_program(SHEETS_SSCONVERT ssconvert)
if(EXISTS /usr/bin/python3 AND SHEETS_SSCONVERT)
  add_test(NAME ActiveSheetOutside
    COMMAND sh -c "rm -f \"$1\" \"$2\" && \"$3\" \"$1\" \"$2\" && /usr/bin/python3 \"$4\" \"$1\" \"$2\""
      sh ${CMAKE_CURRENT_BINARY_DIR}/active_sheet_new.xls ${CMAKE_CURRENT_BINARY_DIR}/active_sheet_read.xls
      $<TARGET_FILE:active_sheet_book> ${CMAKE_CURRENT_SOURCE_DIR}/workbook/active_sheet_check.py)
  set_tests_properties(ActiveSheetOutside PROPERTIES TIMEOUT 300)
endif()

# A book read from a BIFF5 or BIFF4 file and saved as Excel 97, as every
# outside reader sees it: a BIFF8 book with the cells of the file read.
add_executable(saved_as_book ${CMAKE_CURRENT_LIST_DIR}/samples/saved_as_book.cpp)
target_link_libraries(saved_as_book PRIVATE xlsengine)
find_program(SAVED_AS_JAVA java)
if(EXISTS /usr/bin/python3)
  set(saved_as_readers olefile xlrd)
  if(SAVED_AS_JAVA)
    list(APPEND saved_as_readers poi)
  endif()
  if(SHEETS_SSCONVERT)
    list(APPEND saved_as_readers gnumeric)
  endif()
  foreach(from 5 4)
    foreach(reader ${saved_as_readers})
      set(name SavedAsExcel97From${from}_${reader})
      add_test(NAME ${name}
        COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/tools/readers.py book
          $<TARGET_FILE:saved_as_book> ${CMAKE_CURRENT_BINARY_DIR}/saved_as_work/${from}_${reader}
          ${reader})
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "SAVED_AS_FROM=${from}" TIMEOUT 300)
    endforeach()
  endforeach()
endif()
