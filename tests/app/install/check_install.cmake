# Installs the build BUILD into a fresh prefix OUT and checks what `cmake --install` put in
# place: the board with "mode.xls" beside it, a template of the user's own kept by a second
# install, a desktop entry that starts the board in its folder, and the board keeping its
# files beside itself when started from there.
foreach(var BUILD OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install.cmake needs -D${var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")

function(install_into prefix)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${code}):\n${out}")
  endif()
endfunction()

install_into("${OUT}")
set(folder "${OUT}/kanban-board")
if(NOT EXISTS "${folder}/board" OR IS_DIRECTORY "${folder}/board")
  message(FATAL_ERROR "no board in ${folder}")
endif()
file(SHA256 "${folder}/mode.xls" installed)
file(SHA256 "${BUILD}/app/mode.xls" built)
if(NOT installed STREQUAL built)
  message(FATAL_ERROR "${folder}/mode.xls is not the build's template")
endif()

set(entry "${OUT}/share/applications/kanban-board.desktop")
file(READ "${entry}" text)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Ormbel生产管理看板系统V1.0"
             "Exec=\"${folder}/board\"" "Path=${folder}")
  string(FIND "${text}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${entry} lacks the line ${line}:\n${text}")
  endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE code OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  if(NOT code EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()

# A template of the user's own is kept.
file(WRITE "${folder}/mode.xls" "the user's own template")
install_into("${OUT}")
file(READ "${folder}/mode.xls" kept)
if(NOT kept STREQUAL "the user's own template")
  message(FATAL_ERROR "a second install wrote over the user's template")
endif()
file(COPY_FILE "${BUILD}/app/mode.xls" "${folder}/mode.xls")

# Started from elsewhere, the board keeps its files in its own folder. It waits in the box
# of a port it cannot open, so it is ended after a while.
file(MAKE_DIRECTORY "${OUT}/elsewhere")
set(ENV{QT_QPA_PLATFORM} offscreen)
unset(ENV{KANBAN_TEST_SERIAL_PORTS})
execute_process(COMMAND "${folder}/board" WORKING_DIRECTORY "${OUT}/elsewhere" TIMEOUT 4
  RESULT_VARIABLE code)
if(NOT EXISTS "${folder}/Setup.sys" OR NOT IS_DIRECTORY "${folder}/生产记录")
  message(FATAL_ERROR "the installed board did not keep Setup.sys and 生产记录 beside itself (${code})")
endif()
file(GLOB stray "${OUT}/elsewhere/*")
if(stray)
  message(FATAL_ERROR "the board wrote into its working folder: ${stray}")
endif()
file(REMOVE_RECURSE "${OUT}")
