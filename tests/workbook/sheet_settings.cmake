# Sheet settings, panes, print settings and page breaks as outside readers
# (python3-xlrd, Apache POI from libapache-poi-java) see them.
if(EXISTS /usr/bin/python3 AND EXISTS /usr/bin/java)
  add_test(NAME SheetSettingsOutsideReaders
    COMMAND sh -c "KANBAN_SHEETSET_SAMPLE=\"$1\" \"$2\" --gtest_filter=SheetSettingsSample.* && /usr/bin/python3 \"$3\" \"$1\""
      sh ${CMAKE_CURRENT_BINARY_DIR}/sheet_settings_sample.xls $<TARGET_FILE:workbook_tests>
      ${CMAKE_CURRENT_SOURCE_DIR}/workbook/sheet_settings_check.py)
endif()
