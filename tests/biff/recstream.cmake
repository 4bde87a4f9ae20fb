# The default record lists written as a whole workbook and opened by outside
# readers (python3-olefile, python3-xlrd, Apache POI, LibreOffice, Gnumeric).
set(RECSTREAM_DIR ${CMAKE_CURRENT_LIST_DIR}/recstream)
set(RECSTREAM_WORK ${CMAKE_CURRENT_BINARY_DIR}/recstream_work)

add_executable(default_book_writer ${RECSTREAM_DIR}/default_book_writer.cpp
               ${CMAKE_CURRENT_LIST_DIR}/books/test_books.cpp)
target_link_libraries(default_book_writer PRIVATE xlsengine)

set(RECSTREAM_CHECK /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/../tools/readers.py book
    $<TARGET_FILE:default_book_writer>)
foreach(reader olefile xlrd)
  add_test(NAME recstream_default_book_${reader}
           COMMAND ${RECSTREAM_CHECK} ${RECSTREAM_WORK}/${reader} ${reader})
endforeach()
find_program(RECSTREAM_JAVA java)
if(RECSTREAM_JAVA)
  add_test(NAME recstream_default_book_poi COMMAND ${RECSTREAM_CHECK} ${RECSTREAM_WORK}/poi poi)
  set_tests_properties(recstream_default_book_poi PROPERTIES TIMEOUT 300)
endif()
find_program(RECSTREAM_SOFFICE soffice)
if(RECSTREAM_SOFFICE)
  add_test(NAME recstream_default_book_libreoffice
           COMMAND ${RECSTREAM_CHECK} ${RECSTREAM_WORK}/libreoffice libreoffice)
  set_tests_properties(recstream_default_book_libreoffice PROPERTIES TIMEOUT 300)
endif()
find_program(RECSTREAM_SSCONVERT ssconvert)
if(RECSTREAM_SSCONVERT)
  add_test(NAME recstream_default_book_gnumeric
           COMMAND ${RECSTREAM_CHECK} ${RECSTREAM_WORK}/gnumeric gnumeric)
  set_tests_properties(recstream_default_book_gnumeric PROPERTIES TIMEOUT 300)
endif()

# The record stream and storages under libFuzzer, built with clang on their own
# sources (with the compound-document layer under them), seeded with the
# compound-document test files; the g++ build is unaffected.
find_program(RECSTREAM_CLANGXX NAMES clang++-14 clang++)
if(RECSTREAM_CLANGXX)
  set(RECSTREAM_FUZZ ${CMAKE_CURRENT_BINARY_DIR}/recstream_fuzz)
  set(RECSTREAM_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/biff/XLSStream2.cpp
      ${CMAKE_SOURCE_DIR}/biff/AtomicFile.cpp ${CMAKE_SOURCE_DIR}/biff/InputFile.cpp
      ${CMAKE_SOURCE_DIR}/biff/RecordStorage2.cpp ${CMAKE_SOURCE_DIR}/biff/DefaultRecordLists.cpp
      ${CMAKE_SOURCE_DIR}/biff/ExtraObjects.cpp ${CMAKE_SOURCE_DIR}/biff/CompoundDocument.cpp
      ${CMAKE_SOURCE_DIR}/biff/CompoundFormat.cpp ${CMAKE_SOURCE_DIR}/biff/WorkbookCipher.cpp
      ${CMAKE_SOURCE_DIR}/biff/XLS_MD5.cpp ${CMAKE_SOURCE_DIR}/biff/XLS_RC4.cpp
      ${CMAKE_SOURCE_DIR}/workbook/CellPool.cpp ${CMAKE_SOURCE_DIR}/workbook/HugeRegion.cpp
      ${RECSTREAM_DIR}/recstream_fuzz.cpp)
  add_custom_command(OUTPUT ${RECSTREAM_FUZZ}
    COMMAND ${RECSTREAM_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} ${RECSTREAM_FUZZ_SOURCES}
            -o ${RECSTREAM_FUZZ}
    DEPENDS ${RECSTREAM_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/biff/XLSStream2.h
            ${CMAKE_SOURCE_DIR}/biff/RecordStorage2.h ${CMAKE_SOURCE_DIR}/biff/CompoundDocument.h
            ${CMAKE_SOURCE_DIR}/biff/ExtraObjects.h ${CMAKE_SOURCE_DIR}/biff/AtomicFile.h
            ${CMAKE_SOURCE_DIR}/biff/InputFile.h
    COMMENT "Building the record-stream fuzz target with clang")
  add_custom_target(recstream_fuzz_target ALL DEPENDS ${RECSTREAM_FUZZ})
  set(RECSTREAM_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/data/cfb)
  add_test(NAME recstream_fuzz_short_run
    COMMAND sh -c "rm -rf '${RECSTREAM_WORK}/fuzz' && mkdir -p '${RECSTREAM_WORK}/fuzz' && cp '${RECSTREAM_SEEDS}'/*.xls '${RECSTREAM_WORK}/fuzz/' && '${RECSTREAM_FUZZ}' -runs=40000 -seed=1 -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=256 '${RECSTREAM_WORK}/fuzz'")
  set_tests_properties(recstream_fuzz_short_run PROPERTIES TIMEOUT 600)
endif()
