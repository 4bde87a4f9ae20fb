# Chart sheets through our read and write, as python3-olefile, python3-xlrd,
# Apache POI and LibreOffice headless see them (tests/biff/chart_sheets_check.py).
add_executable(chart_book_maker ${CMAKE_CURRENT_LIST_DIR}/charts/chart_book_maker.cpp)
target_link_libraries(chart_book_maker PRIVATE xlsengine)
target_include_directories(chart_book_maker PRIVATE ${CMAKE_SOURCE_DIR})
add_test(NAME chart_sheets_readers
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/chart_sheets_check.py
                 $<TARGET_FILE:xlscopy> $<TARGET_FILE:chart_book_maker>
                 ${CMAKE_CURRENT_BINARY_DIR}/chart_sheets_work ${CMAKE_CURRENT_SOURCE_DIR}/data/charts)
set_tests_properties(chart_sheets_readers PROPERTIES TIMEOUT 300)
kanban_uses_libreoffice(chart_sheets_readers)

# The same books through the cell round trip: our dump, xlrd's, POI's and
# LibreOffice's views of each copy equal those of its original.
file(GLOB CHART_SHEET_BOOKS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/charts/*.xls)
add_test(NAME chart_sheets_roundtrip_readers
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/reader_roundtrip_check.py
                 --outside $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                 ${CMAKE_CURRENT_BINARY_DIR}/chart_sheets_roundtrip ${CHART_SHEET_BOOKS})
set_tests_properties(chart_sheets_roundtrip_readers PROPERTIES TIMEOUT 300)
kanban_uses_libreoffice(chart_sheets_roundtrip_readers)
