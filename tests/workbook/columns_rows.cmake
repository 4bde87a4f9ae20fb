# COLINFO and ROW records as an outside reader (python3-xlrd) sees them.
if(EXISTS /usr/bin/python3)
  add_test(NAME ColumnsRowsXlrd
    COMMAND sh -c "KANBAN_COLROW_SAMPLE=\"$1\" \"$2\" --gtest_filter=ColumnsRowsSample.* && /usr/bin/python3 \"$3\" \"$1\""
      sh ${CMAKE_CURRENT_BINARY_DIR}/columns_rows_sample.xls $<TARGET_FILE:workbook_tests>
      ${CMAKE_CURRENT_SOURCE_DIR}/workbook/columns_rows_xlrd.py)
endif()
