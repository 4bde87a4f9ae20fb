# The shared string table read back by outside readers (python3-xlrd, python3-olefile).
add_test(NAME sst_outside_readers
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/sst_outside_check.py
                 $<TARGET_FILE:biff_tests>)
# Tables written by other programs: our texts equal python3-xlrd's.
add_test(NAME sst_corpus_xlrd
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/biff/sst_corpus_check.py
                 $<TARGET_FILE:biff_tests> ${CMAKE_CURRENT_SOURCE_DIR}/data/sst)
