# Formula checks against outside programs and the formula fuzz run.

# Every formula cell of the corpus books and of a LibreOffice-made book as
# Apache POI decodes it (LibreOffice for the BIFF5 books POI cannot open),
# and every defined name of the books POI opens: ours must be the same text (formula_poi_check.py says after which
# normalisation). BIFF5 books keep their names as read, not interpreted, hence
# --names-pending.
find_program(FORMULA_JAVA java)
if(FORMULA_JAVA AND KANBAN_SOFFICE)
  file(GLOB FORMULA_BOOKS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/*)
  kanban_outside_check(formula_corpus_poi 600
                       ${CMAKE_CURRENT_SOURCE_DIR}/formula/formula_poi_check.py
                       --names-pending $<TARGET_FILE:xlsdump>
                       ${CMAKE_CURRENT_SOURCE_DIR}/data/formula/formulas.fods ${FORMULA_BOOKS})
endif()

# FORMULA, SHRFMLA and ARRAY records of the corpus books read and written again
# byte for byte (as python3-olefile reads the streams).
file(GLOB FORMULA_ROUNDTRIP_BOOKS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/*)
add_test(NAME formula_records_roundtrip
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/formula/formula_roundtrip_check.py
                 $<TARGET_FILE:xlscopy> ${CMAKE_CURRENT_BINARY_DIR}/formula_roundtrip
                 ${FORMULA_ROUNDTRIP_BOOKS})
set_tests_properties(formula_records_roundtrip PROPERTIES TIMEOUT 600)

# SUPBOOK, EXTERNNAME, XCT, CRN, EXTERNSHEET and NAME records of the same books
# (BIFF8 read into the lists, BIFF5 kept as read) written back byte for byte.
add_test(NAME names_records_roundtrip
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/formula/formula_roundtrip_check.py
                 --names $<TARGET_FILE:xlscopy> ${CMAKE_CURRENT_BINARY_DIR}/names_roundtrip
                 ${FORMULA_ROUNDTRIP_BOOKS})
set_tests_properties(names_records_roundtrip PROPERTIES TIMEOUT 600)

# Formula cells set from their text and written by us: POI reads them as that
# text, LibreOffice computes their values from our tokens, xlrd opens the book.
add_executable(formula_book ${CMAKE_SOURCE_DIR}/tests/tools/formula_book.cpp)
target_link_libraries(formula_book PRIVATE xlsengine)
target_include_directories(formula_book PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(formula_book PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
if(FORMULA_JAVA AND KANBAN_SOFFICE)
  kanban_outside_check(formula_write_outside_readers 600
                       ${CMAKE_CURRENT_SOURCE_DIR}/formula/formula_write_check.py
                       $<TARGET_FILE:formula_book> $<TARGET_FILE:xlsdump>
                       ${CMAKE_CURRENT_BINARY_DIR}/formula_write)
endif()

# The built-in function table against POI's: names, and fixed or variable
# argument counts, of every function POI knows.
if(FORMULA_JAVA)
  add_test(NAME formula_functions_poi
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/formula/formula_functions_check.py
                   $<TARGET_FILE:formula_book>)
  set_tests_properties(formula_functions_poi PROPERTIES TIMEOUT 300)
endif()

# A defined name and print titles made by the engine: xlrd lists them, POI
# reads them with the formulas that use them, LibreOffice shows the named range,
# the header rows and the values.
add_executable(names_book ${CMAKE_SOURCE_DIR}/tests/tools/names_book.cpp)
target_link_libraries(names_book PRIVATE xlsengine)
target_include_directories(names_book PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(names_book PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
if(FORMULA_JAVA AND KANBAN_SOFFICE)
  kanban_outside_check(names_write_outside_readers 600
                       ${CMAKE_CURRENT_SOURCE_DIR}/formula/names_outside_check.py
                       $<TARGET_FILE:names_book> ${CMAKE_CURRENT_BINARY_DIR}/names_write)
endif()

# The decoder, the token walker, the shared-formula conversion and the encoder
# under libFuzzer (tests/fuzz.cmake builds the program), seeded with the
# formulas of the corpus books.
kanban_fuzz_short_run(formula_fuzz RUNS 200000 MAX_LEN 4096
  SEED "/usr/bin/python3 '${CMAKE_CURRENT_SOURCE_DIR}/formula/fuzz/formula_fuzz_seeds.py' . ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/* >/dev/null")

# Hyperlinks, data validations and conditional formats made by the engine:
# xlrd, POI and LibreOffice read them as made. And those of the corpus books,
# copied by us: LibreOffice reads the same rules from the original and the
# copy, and the records stay byte for byte where they stood.
add_executable(rules_book ${CMAKE_SOURCE_DIR}/tests/tools/rules_book.cpp)
target_link_libraries(rules_book PRIVATE xlsengine)
target_include_directories(rules_book PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(rules_book PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_test(NAME rules_records_roundtrip
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/formula/formula_roundtrip_check.py
                 --rules $<TARGET_FILE:xlscopy> ${CMAKE_CURRENT_BINARY_DIR}/rules_roundtrip
                 ${FORMULA_ROUNDTRIP_BOOKS})
set_tests_properties(rules_records_roundtrip PROPERTIES TIMEOUT 600)
if(FORMULA_JAVA AND KANBAN_SOFFICE)
  kanban_outside_check(rules_write_outside_readers 600
                       ${CMAKE_CURRENT_SOURCE_DIR}/formula/rules_outside_check.py
                       new $<TARGET_FILE:rules_book> ${CMAKE_CURRENT_BINARY_DIR}/rules_write)
  set(RULES_CORPUS_BOOKS)
  foreach(book poi__WithTwoHyperLinks.xls sheetjs__hyperlink_stress_test_2011.xls
               poi__39634.xls sheetjs__internal_link.xls poi__external_image.xls
               poi__33082.xls poi__42464-ExpPtg-ok.xls poi__27933.xls poi__44201.xls
               poi__50939.xls poi__29982.xls poi__WithConditionalFormatting.xls
               poi__44861.xls sheetjs__pivot_table_named_range.xls)
    list(APPEND RULES_CORPUS_BOOKS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/${book})
  endforeach()
  kanban_outside_check(rules_corpus_libreoffice 900
                       ${CMAKE_CURRENT_SOURCE_DIR}/formula/rules_outside_check.py
                       corpus $<TARGET_FILE:xlscopy> ${CMAKE_CURRENT_BINARY_DIR}/rules_corpus
                       ${RULES_CORPUS_BOOKS})
endif()
