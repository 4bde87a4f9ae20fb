# What `cmake --install` puts in place, checked in a prefix of its own.
if(NOT TARGET board)
  return()
endif()
add_test(NAME board_install
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/install_check
    -P ${CMAKE_CURRENT_SOURCE_DIR}/app/install/check_install.cmake)
set_tests_properties(board_install PROPERTIES TIMEOUT 120)
