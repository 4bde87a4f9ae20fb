# Checks that start LibreOffice run one at a time (RESOURCE_LOCK libreoffice),
# each from a copy of the warm profile that the fixture libreoffice_warm_profile
# makes once per build (tests/tools/outside.py); they start early (COST), as
# the longest chain of the suite. kanban_uses_libreoffice(TEST...) marks them.
find_program(KANBAN_SOFFICE soffice)
set(KANBAN_LO_PROFILE ${CMAKE_BINARY_DIR}/libreoffice-profile)
set(KANBAN_OUTSIDE ${CMAKE_CURRENT_SOURCE_DIR}/tools/outside.py)
if(KANBAN_SOFFICE)
  add_test(NAME libreoffice_warm_profile
           COMMAND /usr/bin/python3 ${KANBAN_OUTSIDE} warm-profile ${KANBAN_LO_PROFILE})
  set_tests_properties(libreoffice_warm_profile PROPERTIES
    FIXTURES_SETUP libreoffice RESOURCE_LOCK libreoffice TIMEOUT 300 COST 1000)
endif()

# The properties of a LibreOffice check, for set_tests_properties and for the
# PROPERTIES of gtest_discover_tests.
set(KANBAN_LIBREOFFICE_PROPERTIES
  FIXTURES_REQUIRED libreoffice RESOURCE_LOCK libreoffice COST 500
  ENVIRONMENT_MODIFICATION KANBAN_LO_PROFILE=set:${KANBAN_LO_PROFILE})

function(kanban_uses_libreoffice)
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED libreoffice)
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK libreoffice)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                 KANBAN_LO_PROFILE=set:${KANBAN_LO_PROFILE})
    set_property(TEST ${test} PROPERTY COST 500)
  endforeach()
endfunction()

# The driver itself: each program's own error in its failures, a broken
# conversion blamed on its file, no process left after a time-out.
if(KANBAN_SOFFICE)
  add_test(NAME outside_programs_driver
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tools/outside_test.py)
  set_tests_properties(outside_programs_driver PROPERTIES TIMEOUT 300)
  kanban_uses_libreoffice(outside_programs_driver)
endif()
