# The reader's test tools (not part of the board), in <build>/tools:
#   xlsdump FILE [--password PW]   the canonical cell dump
#   xlscopy IN OUT                 read IN, write OUT
foreach(tool xlsdump xlscopy)
  add_executable(${tool} ${CMAKE_SOURCE_DIR}/tests/tools/${tool}.cpp)
  target_link_libraries(${tool} PRIVATE xlsengine)
  target_include_directories(${tool} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endforeach()

# Every corpus workbook that python3-xlrd opens: our cell dump equals xlrd's.
file(GLOB READER_XLRD_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/*)
add_test(NAME reader_corpus_xlrd
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/reader_xlrd_check.py
                 $<TARGET_FILE:xlsdump> ${READER_XLRD_FILES})
set_tests_properties(reader_corpus_xlrd PROPERTIES TIMEOUT 600)
