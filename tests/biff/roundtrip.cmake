# Every book of the test data that our reader reads, copied with xlscopy:
# xlrd, POI and LibreOffice each see the copy as they see the original (cells,
# sheet order, selected sheets, merged areas, rich-text runs, cell formats).
find_program(ROUNDTRIP_JAVA java)
if(KANBAN_SOFFICE AND ROUNDTRIP_JAVA)
  file(GLOB_RECURSE ROUNDTRIP_BOOKS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/data/*.xls
       ${CMAKE_SOURCE_DIR}/tests/data/*.XLS)
  list(SORT ROUNDTRIP_BOOKS)
  add_test(NAME roundtrip_readers_see_the_original
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/roundtrip_readers_check.py
                   $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                   ${CMAKE_CURRENT_BINARY_DIR}/roundtrip_readers ${ROUNDTRIP_BOOKS})
  set_tests_properties(roundtrip_readers_see_the_original PROPERTIES TIMEOUT 900)
  kanban_uses_libreoffice(roundtrip_readers_see_the_original)
endif()
