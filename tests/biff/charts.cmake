# Chart sheets through our read and write, as python3-olefile, python3-xlrd,
# Apache POI and LibreOffice headless see them (tests/biff/chart_sheets_check.py).
add_executable(chart_book_maker ${CMAKE_CURRENT_LIST_DIR}/charts/chart_book_maker.cpp)
target_link_libraries(chart_book_maker PRIVATE xlsengine)
target_include_directories(chart_book_maker PRIVATE ${CMAKE_SOURCE_DIR})
kanban_outside_check(chart_sheets_readers 300
                     ${CMAKE_CURRENT_LIST_DIR}/chart_sheets_check.py
                     $<TARGET_FILE:xlscopy> $<TARGET_FILE:chart_book_maker>
                     ${CMAKE_CURRENT_BINARY_DIR}/chart_sheets_work ${CMAKE_CURRENT_SOURCE_DIR}/data/charts)

# The same books through the cell round trip: our dump, xlrd's, POI's and
# LibreOffice's views of each copy equal those of its original.
file(GLOB CHART_SHEET_BOOKS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/charts/*.xls)
kanban_outside_check(chart_sheets_roundtrip_readers 300
                     ${CMAKE_CURRENT_LIST_DIR}/reader_roundtrip_check.py
                     --outside $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                     ${CMAKE_CURRENT_BINARY_DIR}/chart_sheets_roundtrip ${CHART_SHEET_BOOKS})
