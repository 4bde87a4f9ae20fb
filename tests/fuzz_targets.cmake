# The fuzz build (KANBAN_FUZZ, configured with clang by tests/fuzz.cmake of the
# main build): one libFuzzer program per tests/<folder>/<part>/*_fuzz.cpp, each
# linked against the instrumented engine, into <fuzz build>/bin.
file(GLOB KANBAN_FUZZ_MAINS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/*/*_fuzz.cpp)
foreach(main ${KANBAN_FUZZ_MAINS})
  get_filename_component(name ${main} NAME_WE)
  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE xlsengine)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endforeach()
