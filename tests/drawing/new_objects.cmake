# A new workbook with one object of each kind, written by the engine: xlrd
# reads its note with its author, POI lists its shapes and LibreOffice shows
# the note, the pictures, the shapes, the list box linked to its cell and
# range and the button with its caption (its .ods holds no note authors). A
# button added to a book with a macro project runs the project's macro for
# LibreOffice, by the defined name it was given.
add_executable(new_objects_book ${CMAKE_CURRENT_LIST_DIR}/samples/new_objects_book.cpp)
target_link_libraries(new_objects_book PRIVATE xlsengine)
find_program(NEW_OBJECTS_JAVA java)
if(NEW_OBJECTS_JAVA AND KANBAN_SOFFICE)
  kanban_outside_check(drawing_new_objects_outside_readers 300
                       ${CMAKE_CURRENT_SOURCE_DIR}/drawing/new_objects_check.py
                       $<TARGET_FILE:new_objects_book> $<TARGET_FILE:xlsdump>
                       ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__46250.xls
                       ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__27933.xls
                       ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__50939.xls
                       ${CMAKE_CURRENT_BINARY_DIR}/drawing_new_objects)
endif()

# Another program's button without caption (no text records at all), given
# one: LibreOffice shows it with the book's other form controls.
add_executable(caption_button_book ${CMAKE_CURRENT_LIST_DIR}/samples/caption_button_book.cpp)
target_link_libraries(caption_button_book PRIVATE xlsengine)
if(KANBAN_SOFFICE)
  kanban_outside_check(drawing_caption_button_outside_readers 300
                       ${CMAKE_CURRENT_SOURCE_DIR}/drawing/caption_button_check.py
                       $<TARGET_FILE:caption_button_book> $<TARGET_FILE:xlsdump>
                       ${CMAKE_CURRENT_SOURCE_DIR}/data/drawing/gnumeric_form_controls.xls
                       ${CMAKE_CURRENT_BINARY_DIR}/drawing_caption_button)
endif()
