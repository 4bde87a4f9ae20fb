# The reader's test tools (not part of the board), in <build>/tools:
#   xlsdump FILE [--password PW]   the canonical cell dump
#   xlscopy IN OUT                 read IN, write OUT
foreach(tool xlsdump xlscopy)
  add_executable(${tool} ${CMAKE_SOURCE_DIR}/tests/tools/${tool}.cpp)
  target_link_libraries(${tool} PRIVATE xlsengine)
  target_include_directories(${tool} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endforeach()
