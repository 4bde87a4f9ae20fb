# A LibreOffice-made template (tests/data/template/template.fods, converted at
# test time; its first sheet's panes frozen in the .xls, which LibreOffice then
# writes again) read, given the run row, written: LibreOffice's own reading of
# both files agrees on formats, fonts, colours, merges, sizes, the frozen pane
# and page setup, xlrd and POI see the same pane, and xlrd reads the new row.
# Needs python3-olefile and python3-xlwt (its compound-document writer).
add_executable(template_run_row ${CMAKE_CURRENT_LIST_DIR}/template/template_run_row.cpp)
target_link_libraries(template_run_row PRIVATE xlsengine)
target_include_directories(template_run_row PRIVATE ${CMAKE_SOURCE_DIR})
find_program(TEMPLATE_SOFFICE soffice)
if(TEMPLATE_SOFFICE)
  kanban_outside_check(template_libreoffice_roundtrip 300
                       ${CMAKE_CURRENT_LIST_DIR}/template/template_check.py
                       $<TARGET_FILE:template_run_row> ${CMAKE_SOURCE_DIR}/tests/data/template/template.fods
                       ${CMAKE_CURRENT_BINARY_DIR}/template_work)
endif()
