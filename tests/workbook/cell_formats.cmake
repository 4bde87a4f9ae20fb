# XF bodies read back by an outside reader (python3-xlrd) as BIFF8, BIFF5 and
# BIFF4 record streams.
add_executable(xf_records_tool ${CMAKE_CURRENT_SOURCE_DIR}/workbook/oracle/xf_records.cpp)
target_link_libraries(xf_records_tool PRIVATE xlsengine)
add_test(NAME CellFormats.XlrdReadsXFBodies
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/workbook/oracle/check_xf_xlrd.py
                 $<TARGET_FILE:xf_records_tool>)

# Fill and font colours set through the model, as LibreOffice and Gnumeric
# show them in a book written as BIFF8 and as BIFF5.
add_executable(cell_colours_book ${CMAKE_CURRENT_LIST_DIR}/samples/cell_colours_book.cpp)
target_link_libraries(cell_colours_book PRIVATE xlsengine)
if(KANBAN_SOFFICE)
  kanban_outside_check(CellFormats.OutsideReadersShowTheModelsColours 300
    ${CMAKE_CURRENT_SOURCE_DIR}/workbook/cell_colours_check.py
    $<TARGET_FILE:cell_colours_book> ${CMAKE_CURRENT_BINARY_DIR}/cell_colours_books)
endif()

# Cell formats changed in books other programs wrote keep every cell's number
# format as xlrd reads the copy.
add_executable(peer_format_edit ${CMAKE_CURRENT_LIST_DIR}/samples/peer_format_edit.cpp)
target_link_libraries(peer_format_edit PRIVATE xlsengine)
add_test(NAME CellFormats.PeerBooksKeepTheirNumberFormatsWhenEdited
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/workbook/peer_format_edit_check.py
    $<TARGET_FILE:peer_format_edit> ${CMAKE_CURRENT_BINARY_DIR}/peer_format_edit_books
    ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__29982.xls
    ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__15228.xls
    ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__46250.xls)
set_tests_properties(CellFormats.PeerBooksKeepTheirNumberFormatsWhenEdited PROPERTIES TIMEOUT 300)
