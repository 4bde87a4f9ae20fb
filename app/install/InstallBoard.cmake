# Run by `cmake --install` after the board is in place: the default template beside it
# unless one is there already (a template of the user's own is kept), and the desktop
# entry that starts the board. The board keeps "Setup.sys" and its record folders beside
# itself, so its folder must be one the user may write.
#
# Set by the install rules: KANBAN_BOARD_DIR and KANBAN_DESKTOP_DIR (absolute, or
# relative to the install prefix), KANBAN_MODE_XLS, KANBAN_DESKTOP_IN and KANBAN_DESKTOP_OUT
# (where the entry is made, in the build folder).
foreach(dir KANBAN_BOARD_DIR KANBAN_DESKTOP_DIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(${dir}_FULL "${${dir}}")
  else()
    set(${dir}_FULL "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()

set(template "$ENV{DESTDIR}${KANBAN_BOARD_DIR_FULL}/mode.xls")
if(EXISTS "${template}")
  message(STATUS "Kept: ${template}")
else()
  file(INSTALL "${KANBAN_MODE_XLS}" DESTINATION "$ENV{DESTDIR}${KANBAN_BOARD_DIR_FULL}")
endif()

set(KANBAN_BOARD_FOLDER "${KANBAN_BOARD_DIR_FULL}")
set(KANBAN_BOARD_PROGRAM "${KANBAN_BOARD_DIR_FULL}/board")
configure_file("${KANBAN_DESKTOP_IN}" "${KANBAN_DESKTOP_OUT}" @ONLY)
file(INSTALL "${KANBAN_DESKTOP_OUT}" DESTINATION "$ENV{DESTDIR}${KANBAN_DESKTOP_DIR_FULL}")
