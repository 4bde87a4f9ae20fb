# The screenshot tool: builds the three windows as the program does, fills them with a
# sample day and saves one PNG per window (scripts/screenshots.sh runs it under Xvfb).
if(NOT TARGET boardapp)
  return()
endif()
add_executable(board_screenshots ${CMAKE_CURRENT_SOURCE_DIR}/app/screens/board_screenshots.cpp)
target_link_libraries(board_screenshots PRIVATE boardapp)

find_program(KANBAN_XVFB_RUN xvfb-run)
if(KANBAN_XVFB_RUN)
  add_test(NAME board_windows_screenshots
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb
      ${KANBAN_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
      $<TARGET_FILE:board_screenshots> ${CMAKE_CURRENT_BINARY_DIR}/screenshots --check)
  set_tests_properties(board_windows_screenshots PROPERTIES TIMEOUT 120)
endif()
