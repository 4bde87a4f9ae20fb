# The screenshot tool: builds the three windows as the program does, fills them with a
# sample day and saves one PNG per window (scripts/screenshots.sh runs it under Xvfb).
if(NOT TARGET boardapp)
  return()
endif()
add_executable(board_screenshots ${CMAKE_CURRENT_SOURCE_DIR}/app/screens/board_screenshots.cpp)
target_link_libraries(board_screenshots PRIVATE boardapp)

# With --check the tool fails on a blank or missing picture and on any text wider than
# its control, at the screenshots' screen size and at a small one.
find_program(KANBAN_XVFB_RUN xvfb-run)
if(KANBAN_XVFB_RUN)
  foreach(screen 1920x1080 1024x768)
    add_test(NAME board_windows_screenshots_${screen}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb
        ${KANBAN_XVFB_RUN} -a -s "-screen 0 ${screen}x24"
        $<TARGET_FILE:board_screenshots> ${CMAKE_CURRENT_BINARY_DIR}/screenshots_${screen} --check)
    set_tests_properties(board_windows_screenshots_${screen} PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
  endforeach()
endif()
