# Workbooks written by the engine, opened by the outside readers from Debian
# (python3-xlrd, Apache POI, LibreOffice headless, Gnumeric ssconvert).
add_executable(writer_book_maker ${CMAKE_CURRENT_LIST_DIR}/writer/writer_book_maker.cpp)
target_link_libraries(writer_book_maker PRIVATE xlsengine)
target_include_directories(writer_book_maker PRIVATE ${CMAKE_SOURCE_DIR})
set(WRITER_CHECK /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/writer/writer_check.py
    $<TARGET_FILE:writer_book_maker> ${CMAKE_CURRENT_LIST_DIR}/../tools/readers.py
    ${CMAKE_CURRENT_BINARY_DIR}/writer_work)
add_test(NAME writer_runrow_readers COMMAND ${WRITER_CHECK} runrow)
add_test(NAME writer_runrow_biff5_readers COMMAND ${WRITER_CHECK} runrow5)
add_test(NAME writer_runrow_biff4_readers COMMAND ${WRITER_CHECK} runrow4)
add_test(NAME writer_runrow_excel30_readers COMMAND ${WRITER_CHECK} runrow3)
add_test(NAME writer_template_readers COMMAND ${WRITER_CHECK} template)
add_test(NAME writer_big_sheet_readers COMMAND ${WRITER_CHECK} big)
add_test(NAME writer_doubles_xlrd COMMAND ${WRITER_CHECK} doubles)
set_tests_properties(writer_runrow_readers writer_runrow_biff5_readers
                     writer_runrow_biff4_readers writer_runrow_excel30_readers writer_template_readers
                     writer_big_sheet_readers writer_doubles_xlrd
                     PROPERTIES TIMEOUT 600)
kanban_uses_libreoffice(writer_runrow_readers writer_runrow_biff5_readers
                        writer_runrow_biff4_readers writer_runrow_excel30_readers
                        writer_template_readers writer_big_sheet_readers)
