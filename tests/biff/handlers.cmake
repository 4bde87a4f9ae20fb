# Formulas read and written again (array constants behind the tokens, shared
# formulas made each cell's own): LibreOffice sees the same formulas in the
# copy as in the original.
find_program(HANDLERS_LIBREOFFICE NAMES libreoffice soffice)
if(HANDLERS_LIBREOFFICE)
  add_test(NAME handlers_formulas_libreoffice
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/handlers_formula_check.py
                   $<TARGET_FILE:xlscopy> ${CMAKE_CURRENT_SOURCE_DIR}/data/handlers/formulas.fods
                   ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__39634.xls
                   ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__29982.xls
                   ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/sheetjs__biff5__cell_style_simple.xls)
  set_tests_properties(handlers_formulas_libreoffice PROPERTIES TIMEOUT 300)
  kanban_uses_libreoffice(handlers_formulas_libreoffice)
endif()
