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

# A Python check that opens books in LibreOffice (and other outside readers):
# kanban_outside_check(NAME TIMEOUT SCRIPT ARG...) runs SCRIPT ARG... under
# /usr/bin/python3 within TIMEOUT seconds.
function(kanban_outside_check name timeout script)
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
  kanban_uses_libreoffice(${name})
endfunction()

# The driver itself: each program's own error in its failures, a broken
# conversion blamed on its file, no process left after a time-out.
if(KANBAN_SOFFICE)
  kanban_outside_check(outside_programs_driver 300
                       ${CMAKE_CURRENT_SOURCE_DIR}/tools/outside_test.py)
endif()
