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
set_tests_properties(cfb_reads_produced PROPERTIES TIMEOUT 600)

find_program(CFB_JAVAC javac)
if(CFB_JAVAC)
  add_test(NAME cfb_poi_reads_written COMMAND ${CFB_CHECK} ${CFB_WORK}/poi poi)
  set_tests_properties(cfb_poi_reads_written PROPERTIES TIMEOUT 300)
endif()

# The fuzz target needs clang's libFuzzer; it is built by calling clang++ on the
# layer's own sources, so the g++ build is unaffected.
find_program(CFB_CLANGXX NAMES clang++-14 clang++)
if(CFB_CLANGXX)
  set(CFB_FUZZ ${CMAKE_CURRENT_BINARY_DIR}/cfb_fuzz)
  set(CFB_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/biff/AtomicFile.cpp
      ${CMAKE_SOURCE_DIR}/biff/CompoundDocument.cpp
      ${CMAKE_SOURCE_DIR}/biff/CompoundFormat.cpp ${CMAKE_SOURCE_DIR}/biff/ExtraObjects.cpp
      ${CMAKE_SOURCE_DIR}/workbook/CellPool.cpp ${CMAKE_SOURCE_DIR}/workbook/HugeRegion.cpp
      ${CFB_DIR}/cfb_fuzz.cpp)
  add_custom_command(OUTPUT ${CFB_FUZZ}
    COMMAND ${CFB_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} ${CFB_FUZZ_SOURCES} -o ${CFB_FUZZ}
    DEPENDS ${CFB_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/biff/CompoundDocument.h
            ${CMAKE_SOURCE_DIR}/biff/CompoundDocumentDetail.h ${CMAKE_SOURCE_DIR}/biff/ByteReader.h
            ${CMAKE_SOURCE_DIR}/biff/ExtraObjects.h ${CMAKE_SOURCE_DIR}/biff/AtomicFile.h
    COMMENT "Building the compound-document fuzz target with clang")
  add_custom_target(cfb_fuzz_target ALL DEPENDS ${CFB_FUZZ})
  # A bounded number of runs from the seed documents; a fresh corpus folder each
  # time so the run does not depend on earlier ones.
  add_test(NAME cfb_fuzz_short_run
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            sh -c "rm -rf '${CFB_WORK}/fuzz' && mkdir -p '${CFB_WORK}/fuzz' && cp '${CFB_DATA}'/*.xls '${CFB_DATA}'/malformed/*.xls '${CFB_DATA}'/seeds/* '${CFB_WORK}/fuzz/' && '${CFB_FUZZ}' -runs=60000 -seed=1 -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=128 '${CFB_WORK}/fuzz'")
  set_tests_properties(cfb_fuzz_short_run PROPERTIES TIMEOUT 600)
endif()
