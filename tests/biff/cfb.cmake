# Compound documents against outside readers (python3-olefile, Apache POI, files
# made by LibreOffice, Gnumeric and python3-xlwt) and a short fuzz run.
set(CFB_DIR ${CMAKE_CURRENT_LIST_DIR}/cfb)
set(CFB_DATA ${CMAKE_CURRENT_SOURCE_DIR}/data/cfb)
set(CFB_WORK ${CMAKE_CURRENT_BINARY_DIR}/cfb_work)

add_executable(cfb_tool ${CFB_DIR}/cfb_tool.cpp)
target_link_libraries(cfb_tool PRIVATE xlsengine)

set(CFB_CHECK /usr/bin/python3 ${CFB_DIR}/olefile_check.py $<TARGET_FILE:cfb_tool>)
file(GLOB CFB_FILES CONFIGURE_DEPENDS ${CFB_DATA}/*.xls)

add_test(NAME cfb_olefile_reads_written COMMAND ${CFB_CHECK} ${CFB_WORK}/written written)
add_test(NAME cfb_reads_others COMMAND ${CFB_CHECK} ${CFB_WORK}/read read ${CFB_FILES})
add_test(NAME cfb_copy_keeps_tree COMMAND ${CFB_CHECK} ${CFB_WORK}/copy copy ${CFB_FILES})
add_test(NAME cfb_extra_objects_written_back COMMAND ${CFB_CHECK} ${CFB_WORK}/extra extra ${CFB_FILES})
add_test(NAME cfb_reads_produced COMMAND ${CFB_CHECK} ${CFB_WORK}/produced produce)
set_tests_properties(cfb_reads_produced PROPERTIES TIMEOUT 300)
kanban_uses_libreoffice(cfb_reads_produced)

find_program(CFB_JAVAC javac)
if(CFB_JAVAC)
  add_test(NAME cfb_poi_reads_written COMMAND ${CFB_CHECK} ${CFB_WORK}/poi poi)
  set_tests_properties(cfb_poi_reads_written PROPERTIES TIMEOUT 300)
endif()

# A bounded number of fuzz runs from the seed documents (tests/fuzz.cmake builds
# the program); a fresh corpus folder each time so the run does not depend on
# earlier ones.
kanban_fuzz_short_run(cfb_fuzz RUNS 60000 WORK ${CFB_WORK}/fuzz MALLOC_LIMIT_MB 128 TIMEOUT 600
  ENV ASAN_OPTIONS=detect_leaks=1
  SEED "cp '${CFB_DATA}'/*.xls '${CFB_DATA}'/malformed/*.xls '${CFB_DATA}'/seeds/* .")
