# XF bodies read back by an outside reader (python3-xlrd) as BIFF8, BIFF5 and
# BIFF4 record streams.
add_executable(xf_records_tool ${CMAKE_CURRENT_SOURCE_DIR}/workbook/oracle/xf_records.cpp)
target_link_libraries(xf_records_tool PRIVATE xlsengine)
add_test(NAME CellFormats.XlrdReadsXFBodies
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/workbook/oracle/check_xf_xlrd.py
                 $<TARGET_FILE:xf_records_tool>)
