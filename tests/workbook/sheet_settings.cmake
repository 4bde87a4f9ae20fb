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

# Print settings written through the component: the first page number in
# force, a header cut at the record's limit on whole characters.
add_executable(print_settings_book ${CMAKE_CURRENT_LIST_DIR}/samples/print_settings_book.cpp)
target_link_libraries(print_settings_book PRIVATE xlsengine)
if(EXISTS /usr/bin/python3 AND EXISTS /usr/bin/java)
  add_test(NAME PrintSettingsOutsideReaders
    COMMAND sh -c "\"$2\" \"$1\" && /usr/bin/python3 \"$3\" \"$1\""
      sh ${CMAKE_CURRENT_BINARY_DIR}/print_settings_sample.xls $<TARGET_FILE:print_settings_book>
      ${CMAKE_CURRENT_SOURCE_DIR}/workbook/print_settings_check.py)
  set_tests_properties(PrintSettingsOutsideReaders PROPERTIES TIMEOUT 300)
endif()

# A view changed in books other programs wrote: one whose first sheet holds
# the page-layout view and no pane, one whose first sheet has a zoom record.
add_executable(peer_view_edit ${CMAKE_CURRENT_LIST_DIR}/samples/peer_view_edit.cpp)
target_link_libraries(peer_view_edit PRIVATE xlsengine)
if(EXISTS /usr/bin/python3 AND EXISTS /usr/bin/java)
  add_test(NAME PeerViewEditOutsideReaders
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/workbook/peer_view_edit_check.py
      $<TARGET_FILE:peer_view_edit> ${CMAKE_CURRENT_BINARY_DIR}/peer_view_edit_books
      ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__53972.xls
      ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__12561-1.xls)
  set_tests_properties(PeerViewEditOutsideReaders PROPERTIES TIMEOUT 300)
endif()
