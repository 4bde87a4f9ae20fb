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

# The whole read under libFuzzer, built with clang on the engine's sources and
# seeded with the small corpus workbooks; the g++ build is unaffected.
find_program(READER_CLANGXX NAMES clang++-14 clang++)
if(READER_CLANGXX)
  set(READER_FUZZ ${CMAKE_CURRENT_BINARY_DIR}/reader_fuzz)
  file(GLOB READER_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/workbook/*.cpp
       ${CMAKE_SOURCE_DIR}/biff/*.cpp ${CMAKE_SOURCE_DIR}/formula/*.cpp
       ${CMAKE_SOURCE_DIR}/drawing/*.cpp)
  file(GLOB READER_FUZZ_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/workbook/*.h
       ${CMAKE_SOURCE_DIR}/biff/*.h ${CMAKE_SOURCE_DIR}/formula/*.h ${CMAKE_SOURCE_DIR}/drawing/*.h)
  set(READER_FUZZ_MAIN ${CMAKE_CURRENT_SOURCE_DIR}/biff/reader/reader_fuzz.cpp)
  add_custom_command(OUTPUT ${READER_FUZZ}
    COMMAND ${READER_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} ${READER_FUZZ_SOURCES}
            ${READER_FUZZ_MAIN} -o ${READER_FUZZ}
    DEPENDS ${READER_FUZZ_SOURCES} ${READER_FUZZ_HEADERS} ${READER_FUZZ_MAIN}
    COMMENT "Building the workbook-read fuzz target with clang")
  add_custom_target(reader_fuzz_target ALL DEPENDS ${READER_FUZZ})
  set(READER_FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/reader_fuzz_work)
  set(READER_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader)
  add_test(NAME reader_fuzz_short_run
    COMMAND sh -c "rm -rf '${READER_FUZZ_WORK}' && mkdir -p '${READER_FUZZ_WORK}' && find '${READER_SEEDS}' -name '*.xls' -size -40k -exec cp {} '${READER_FUZZ_WORK}/' ';' && '${READER_FUZZ}' -runs=20000 -seed=1 -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=256 '${READER_FUZZ_WORK}'")
  set_tests_properties(reader_fuzz_short_run PROPERTIES TIMEOUT 900)
endif()

# Read, write, read again with xlsdump and xlscopy; xlrd opens every copy.
set(READER_ROUNDTRIP_FILES ${READER_XLRD_FILES})
list(FILTER READER_ROUNDTRIP_FILES EXCLUDE REGEX "CRLFX5_3")
add_test(NAME reader_roundtrip_xlrd
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/reader_roundtrip_check.py
                 $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                 ${CMAKE_CURRENT_BINARY_DIR}/reader_roundtrip_work ${READER_ROUNDTRIP_FILES})
set_tests_properties(reader_roundtrip_xlrd PROPERTIES TIMEOUT 900)
