# Formula checks against outside programs and the formula fuzz run.

# Every formula cell of the corpus books and of a LibreOffice-made book as
# Apache POI decodes it (LibreOffice for the BIFF5 books POI cannot open):
# ours must be the same text (formula_poi_check.py says after which
# normalisation). Names and sheets of 3D references are not read yet, hence
# --names-pending.
find_program(FORMULA_JAVA java)
if(FORMULA_JAVA AND KANBAN_SOFFICE)
  file(GLOB FORMULA_BOOKS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/*)
  add_test(NAME formula_corpus_poi
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/formula/formula_poi_check.py
                   --names-pending $<TARGET_FILE:xlsdump>
                   ${CMAKE_CURRENT_SOURCE_DIR}/data/formula/formulas.fods ${FORMULA_BOOKS})
  set_tests_properties(formula_corpus_poi PROPERTIES TIMEOUT 600)
  kanban_uses_libreoffice(formula_corpus_poi)
endif()

# FORMULA, SHRFMLA and ARRAY records of the corpus books read and written again
# byte for byte (as python3-olefile reads the streams).
file(GLOB FORMULA_ROUNDTRIP_BOOKS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/*)
add_test(NAME formula_records_roundtrip
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/formula/formula_roundtrip_check.py
                 $<TARGET_FILE:xlscopy> ${CMAKE_CURRENT_BINARY_DIR}/formula_roundtrip
                 ${FORMULA_ROUNDTRIP_BOOKS})
set_tests_properties(formula_records_roundtrip PROPERTIES TIMEOUT 600)

# Formula cells set from their text and written by us: POI reads them as that
# text, LibreOffice computes their values from our tokens, xlrd opens the book.
add_executable(formula_book ${CMAKE_SOURCE_DIR}/tests/tools/formula_book.cpp)
target_link_libraries(formula_book PRIVATE xlsengine)
target_include_directories(formula_book PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(formula_book PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
if(FORMULA_JAVA AND KANBAN_SOFFICE)
  add_test(NAME formula_write_outside_readers
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/formula/formula_write_check.py
                   $<TARGET_FILE:formula_book> $<TARGET_FILE:xlsdump>
                   ${CMAKE_CURRENT_BINARY_DIR}/formula_write)
  set_tests_properties(formula_write_outside_readers PROPERTIES TIMEOUT 600)
  kanban_uses_libreoffice(formula_write_outside_readers)
endif()

# The built-in function table against POI's: names, and fixed or variable
# argument counts, of every function POI knows.
if(FORMULA_JAVA)
  add_test(NAME formula_functions_poi
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/formula/formula_functions_check.py
                   $<TARGET_FILE:formula_book>)
  set_tests_properties(formula_functions_poi PROPERTIES TIMEOUT 300)
endif()

# The decoder, the token walker, the shared-formula conversion and the encoder
# under libFuzzer (tests/fuzz.cmake builds the program), seeded with the
# formulas of the corpus books.
if(KANBAN_FUZZ_DIR)
  set(FORMULA_FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/formula_fuzz_work)
  add_test(NAME formula_fuzz_short_run
    COMMAND sh -c "rm -rf '${FORMULA_FUZZ_WORK}' && /usr/bin/python3 '${CMAKE_CURRENT_SOURCE_DIR}/formula/fuzz/formula_fuzz_seeds.py' '${FORMULA_FUZZ_WORK}' ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/* >/dev/null && '${KANBAN_FUZZ_DIR}/formula_fuzz' -runs=200000 -seed=1 -max_len=4096 -rss_limit_mb=1024 -malloc_limit_mb=256 '${FORMULA_FUZZ_WORK}'")
  set_tests_properties(formula_fuzz_short_run PROPERTIES TIMEOUT 900 COST 200)
endif()
