# Sheet settings, panes, print settings and page breaks as outside readers
# (python3-xlrd, Apache POI from libapache-poi-java) see them.
add_executable(sheet_settings_book ${CMAKE_CURRENT_LIST_DIR}/samples/sheet_settings_book.cpp)
target_link_libraries(sheet_settings_book PRIVATE xlsengine)
if(EXISTS /usr/bin/python3 AND EXISTS /usr/bin/java)
  add_test(NAME SheetSettingsOutsideReaders
    COMMAND sh -c "\"$2\" \"$1\" && /usr/bin/python3 \"$3\" \"$1\""
      sh ${CMAKE_CURRENT_BINARY_DIR}/sheet_settings_sample.xls $<TARGET_FILE:sheet_settings_book>
      ${CMAKE_CURRENT_SOURCE_DIR}/workbook/sheet_settings_check.py)
endif()
