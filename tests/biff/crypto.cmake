# Encrypted workbooks between LibreOffice (through python3-uno) and the engine:
# LibreOffice's RC4 files read with their password, ours opened by LibreOffice.
kanban_outside_check(crypto_libreoffice 300
                     ${CMAKE_CURRENT_SOURCE_DIR}/biff/crypto/crypto_lo_check.py
                     $<TARGET_FILE:xlsdump> $<TARGET_FILE:xlscopy>
                     ${CMAKE_CURRENT_BINARY_DIR}/crypto_libreoffice)
