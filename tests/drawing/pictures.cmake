# The corpus workbooks with pictures, copied: POI's picture store and
# LibreOffice's images are the same in each copy as in its original.
find_program(PICTURES_JAVA java)
if(PICTURES_JAVA AND KANBAN_SOFFICE)
  set(PICTURE_BOOKS)
  foreach(name poi__15228 poi__27933 poi__37376 poi__46250 poi__46515 poi__47251 poi__50939
          poi__60460 poi__SheetWithDrawing poi__com.aida-tour.www_SPO_files_maldives%20august%20october
          poi__drawings poi__external_image xlrd__picture_in_cell)
    list(APPEND PICTURE_BOOKS ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/${name}.xls)
  endforeach()
  kanban_outside_check(drawing_pictures_outside_readers 600
                       ${CMAKE_CURRENT_SOURCE_DIR}/drawing/pictures_check.py
                       $<TARGET_FILE:xlscopy> ${CMAKE_CURRENT_BINARY_DIR}/drawing_pictures ${PICTURE_BOOKS})
endif()

# A bitmap loaded from a .bmp file, in place of a corpus book's picture, as
# POI and LibreOffice see it.
add_executable(bmp_picture_book ${CMAKE_CURRENT_LIST_DIR}/samples/bmp_picture_book.cpp)
target_link_libraries(bmp_picture_book PRIVATE xlsengine)
if(PICTURES_JAVA AND KANBAN_SOFFICE)
  kanban_outside_check(drawing_bmp_picture_outside_readers 300
                       ${CMAKE_CURRENT_SOURCE_DIR}/drawing/bmp_picture_check.py
                       $<TARGET_FILE:bmp_picture_book>
                       ${CMAKE_CURRENT_SOURCE_DIR}/data/reader/xlrd/poi__27933.xls
                       ${CMAKE_CURRENT_BINARY_DIR}/bmp_picture.xls)
endif()
