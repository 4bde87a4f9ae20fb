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
  add_test(NAME drawing_sheet_drawings_outside_readers
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/drawing/sheet_drawing_check.py
                   $<TARGET_FILE:xlscopy> $<TARGET_FILE:xlsdump>
                   ${CMAKE_CURRENT_BINARY_DIR}/drawing_sheet_drawings ${SHEET_DRAWING_BOOKS})
  set_tests_properties(drawing_sheet_drawings_outside_readers PROPERTIES TIMEOUT 900)
  kanban_uses_libreoffice(drawing_sheet_drawings_outside_readers)
endif()

# The sheet drawing reader under libFuzzer (tests/fuzz.cmake builds the
# program), seeded with the drawing records of a few corpus workbooks.
if(KANBAN_FUZZ_DIR)
  set(SHEET_DRAWING_FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/sheet_drawing_fuzz_work)
  set(SHEET_DRAWING_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/data/drawing/sheet_seeds)
  add_test(NAME sheet_drawing_fuzz_short_run
    COMMAND sh -c "rm -rf '${SHEET_DRAWING_FUZZ_WORK}' && mkdir -p '${SHEET_DRAWING_FUZZ_WORK}' && cp '${SHEET_DRAWING_SEEDS}'/* '${SHEET_DRAWING_FUZZ_WORK}/' && '${KANBAN_FUZZ_DIR}/sheet_drawing_fuzz' -runs=50000 -seed=1 -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=256 '${SHEET_DRAWING_FUZZ_WORK}'")
  set_tests_properties(sheet_drawing_fuzz_short_run PROPERTIES TIMEOUT 900 COST 200)
endif()
