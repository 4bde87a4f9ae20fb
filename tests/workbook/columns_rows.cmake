# COLINFO and ROW records as an outside reader (python3-xlrd) sees them.
add_executable(columns_rows_book ${CMAKE_CURRENT_LIST_DIR}/samples/columns_rows_book.cpp)
target_link_libraries(columns_rows_book PRIVATE xlsengine)
if(EXISTS /usr/bin/python3)
  add_test(NAME ColumnsRowsXlrd
    COMMAND sh -c "\"$2\" \"$1\" && /usr/bin/python3 \"$3\" \"$1\""
      sh ${CMAKE_CURRENT_BINARY_DIR}/columns_rows_sample.xls $<TARGET_FILE:columns_rows_book>
      ${CMAKE_CURRENT_SOURCE_DIR}/workbook/columns_rows_xlrd.py)
endif()
