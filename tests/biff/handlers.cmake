# Formulas read and written again (array constants behind the tokens, shared
# formulas made each cell's own): LibreOffice sees the same formulas in the
# copy as in the original.
find_program(HANDLERS_LIBREOFFICE NAMES libreoffice soffice)
if(HANDLERS_LIBREOFFICE)
  kanban_outside_check(handlers_formulas_libreoffice 300
                       ${CMAKE_CURRENT_SOURCE_DIR}/biff/handlers_formula_check.py
                       $<TARGET_FILE:xlscopy> ${CMAKE_CURRENT_SOURCE_DIR}/data/handlers/formulas.fods
                       ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__39634.xls
                       ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__29982.xls
                       ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/sheetjs__biff5__cell_style_simple.xls)
endif()
