# New and edited charts written by the engine, as LibreOffice headless and
# Apache POI read them (tests/drawing/charts_check.py).
add_executable(chart_book ${CMAKE_CURRENT_LIST_DIR}/charts/chart_book.cpp)
target_link_libraries(chart_book PRIVATE xlsengine)
target_include_directories(chart_book PRIVATE ${CMAKE_SOURCE_DIR})
find_program(CHARTS_JAVA java)
if(CHARTS_JAVA AND KANBAN_SOFFICE)
  kanban_outside_check(drawing_charts_outside_readers 300
                       ${CMAKE_CURRENT_SOURCE_DIR}/drawing/charts_check.py
                       $<TARGET_FILE:chart_book>
                       ${CMAKE_CURRENT_SOURCE_DIR}/data/charts/poi__WithTwoCharts.xls
                       ${CMAKE_CURRENT_BINARY_DIR}/drawing_charts)
endif()
