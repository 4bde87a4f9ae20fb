# The board program itself runs in the day-record tests, played over a pty pair;
# python3-xlrd and LibreOffice read back what it wrote.
if(TARGET app_tests AND TARGET board)
  add_dependencies(app_tests board mode_template)
  target_compile_definitions(app_tests PRIVATE
    KANBAN_BOARD_PROGRAM="$<TARGET_FILE:board>"
    KANBAN_MODE_TEMPLATE="${CMAKE_BINARY_DIR}/app/mode.xls"
    KANBAN_READERS="${CMAKE_SOURCE_DIR}/tests/tools/readers.py")
endif()
