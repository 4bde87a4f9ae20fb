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
  add_test(NAME template_libreoffice_roundtrip
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/template/template_check.py
                   $<TARGET_FILE:template_run_row> ${CMAKE_SOURCE_DIR}/tests/data/template/template.fods
                   ${CMAKE_CURRENT_BINARY_DIR}/template_work)
  set_tests_properties(template_libreoffice_roundtrip PROPERTIES TIMEOUT 300)
  kanban_uses_libreoffice(template_libreoffice_roundtrip)
endif()
