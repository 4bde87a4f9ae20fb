# The reader's test tools (not part of the board), in <build>/tools:
#   xlsdump FILE [--password PW] [--count]   the canonical cell dump, or each sheet's count
#   xlscopy IN OUT                 read IN, write OUT
foreach(tool xlsdump xlscopy)
  add_executable(${tool} ${CMAKE_SOURCE_DIR}/tests/tools/${tool}.cpp)
  target_link_libraries(${tool} PRIVATE xlsengine)
  kanban_static_runtime(${tool})
  target_include_directories(${tool} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endforeach()

# Their errors as people read them: a position prefix on a line of its own,
# the system's reason, a fifo refused at once.
add_test(NAME reader_tool_messages
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/tool_messages_check.py
                 $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/encrypted/sheetjs__password_2002_40_972000.xls
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__15228.xls)

# Every corpus workbook that python3-xlrd opens: our cell dump equals xlrd's.
file(GLOB READER_XLRD_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/*)
list(APPEND READER_XLRD_FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/malformed/poi__poi-fuzz.xls)
add_test(NAME reader_corpus_xlrd
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/reader_xlrd_check.py
                 $<TARGET_FILE:xlsdump> ${READER_XLRD_FILES})
set_tests_properties(reader_corpus_xlrd PROPERTIES TIMEOUT 600)

# Numbers in the dump: shortest digits, exponents without leading zeros, alike
# in xlsdump and in the xlrd dump above.
add_test(NAME xlsdump_prints_numbers_as_xlrd_dump
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/dump_numbers_check.py
                 $<TARGET_FILE:xlsdump> ${CMAKE_CURRENT_BINARY_DIR}/dump_numbers)

# The whole read under libFuzzer (tests/fuzz.cmake builds the program), seeded
# with the small corpus workbooks and those with charts.
kanban_fuzz_short_run(reader_fuzz RUNS 20000
  SEED "find '${CMAKE_CURRENT_SOURCE_DIR}/data/reader' '${CMAKE_CURRENT_SOURCE_DIR}/data/charts' -name '*.xls' -size -40k -exec cp {} . ';'")

# Read, write, read again with xlsdump and xlscopy; xlrd opens every copy.
# BIFF8 books and BIFF5 books apart; the plain BIFF2 and BIFF3 books, which
# go out as BIFF4, are the whole round trip's (roundtrip.cmake). The Quattro book stores WINDOW2, then
# PROTECT, DEFCOLWIDTH and DIMENSIONS, then its cells.
set(READER_ROUNDTRIP_BIFF8 ${READER_XLRD_FILES})
list(FILTER READER_ROUNDTRIP_BIFF8 EXCLUDE REGEX "sheetjs__(biff5|crlf|artifacts__quattro)|biff2_")
set(READER_ROUNDTRIP_BIFF5 ${READER_XLRD_FILES})
list(FILTER READER_ROUNDTRIP_BIFF5 INCLUDE REGEX
     "sheetjs__(biff5|crlf__crlf5|crlf__CRLFR9_5|artifacts__quattro)")
foreach(kind BIFF8 BIFF5)
  string(TOLOWER ${kind} lower)
  add_test(NAME reader_roundtrip_${lower}_xlrd
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/reader_roundtrip_check.py
                   $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                   ${CMAKE_CURRENT_BINARY_DIR}/reader_roundtrip_${lower} ${READER_ROUNDTRIP_${kind}})
  set_tests_properties(reader_roundtrip_${lower}_xlrd PROPERTIES TIMEOUT 900)
endforeach()

# A few copies of books from other programs, as POI and LibreOffice see them
# (POI refuses BIFF5 books, the Quattro one and its copy alike).
find_program(READER_JAVA java)
find_program(READER_SOFFICE soffice)
if(READER_JAVA AND READER_SOFFICE)
  set(READER_OUTSIDE_FILES)
  foreach(name poi__WithTwoHyperLinks poi__33082 poi__27933 poi__44861 poi__chinese-provinces
          poi__WithConditionalFormatting xlrd__namesdemo sheetjs__internal_link
          sheetjs__artifacts__quattro__write_57)
    list(APPEND READER_OUTSIDE_FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/${name}.xls)
  endforeach()
  kanban_outside_check(reader_roundtrip_outside_readers 300
                       ${CMAKE_CURRENT_SOURCE_DIR}/biff/reader_roundtrip_check.py
                       --outside $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                       ${CMAKE_CURRENT_BINARY_DIR}/reader_roundtrip_outside ${READER_OUTSIDE_FILES})
endif()
