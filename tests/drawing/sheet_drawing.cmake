# The corpus workbooks with sheet drawings (shapes, notes, text boxes,
# controls, pictures and embedded charts), copied: their drawing records stay
# as read apart from the writer's uniform forms, and xlrd, POI and
# LibreOffice see the same notes, shapes and objects in each copy.
find_program(SHEET_DRAWING_JAVA java)
if(SHEET_DRAWING_JAVA AND KANBAN_SOFFICE)
  set(SHEET_DRAWING_BOOKS)
  foreach(name poi__15228 poi__15573 poi__26100 poi__27933 poi__29982 poi__33082 poi__37376
          poi__39634 poi__44010-SingleChart poi__44201 poi__44861 poi__45784 poi__46250 poi__46515
          poi__47251 poi__50939 poi__53972 poi__60460 poi__FormulaEvalTestData poi__SheetWithDrawing
          poi__WithChart poi__WithFormattedGraphTitle poi__WithThreeCharts poi__WithTwoCharts
          poi__com.aida-tour.www_SPO_files_maldives%20august%20october poi__drawings
          poi__external_image poi__florida_data.ashx sheetjs__pivot_table_named_range
          xlrd__picture_in_cell)
    list(APPEND SHEET_DRAWING_BOOKS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/${name}.xls)
  endforeach()
  kanban_outside_check(drawing_sheet_drawings_outside_readers 900
                       ${CMAKE_CURRENT_SOURCE_DIR}/drawing/sheet_drawing_check.py
                       $<TARGET_FILE:xlscopy> $<TARGET_FILE:xlsdump>
                       ${CMAKE_CURRENT_BINARY_DIR}/drawing_sheet_drawings ${SHEET_DRAWING_BOOKS})
endif()

# The sheet drawing reader under libFuzzer (tests/fuzz.cmake builds the
# program), seeded with the drawing records of a few corpus workbooks.
kanban_fuzz_short_run(sheet_drawing_fuzz RUNS 50000
  SEED "cp '${CMAKE_CURRENT_SOURCE_DIR}/data/drawing/sheet_seeds'/* .")
