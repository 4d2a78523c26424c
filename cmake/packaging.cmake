# The packages of `cmake --build --preset windows|native --target package`:
# a zip of the Windows programs to unpack anywhere, and a Debian package of
# txt2csv-cli.

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "txt2csv developers")
set(CPACK_PACKAGE_CONTACT "txt2csv developers <dev@txt2csv.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert delimited Chinese text into CSV tables or Excel workbooks")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The staged files themselves at the zip's top ("Extract all" makes the
  # folder), zipped by a script of ours (see there why).
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/zip_package.cmake)
  set(CPACK_PACKAGE_NAME txt2csv)
  set(CPACK_PACKAGE_FILE_NAME txt2csv-${PROJECT_VERSION}-win64)

  install(TARGETS txt2csv txt2csv-cli RUNTIME DESTINATION .)
  install(FILES examples/1.txt DESTINATION .)

  # Notepad reads UTF-8 by its byte-order mark whatever the system's code
  # page, and older versions run LF-only lines together.
  set(usage_note_source ${PROJECT_SOURCE_DIR}/docs/使用说明.txt)
  file(READ ${usage_note_source} usage_note)
  string(ASCII 239 187 191 byte_order_mark)
  file(CONFIGURE OUTPUT usage_note.txt CONTENT "${byte_order_mark}${usage_note}"
       @ONLY NEWLINE_STYLE CRLF)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${usage_note_source})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/usage_note.txt DESTINATION . RENAME 使用说明.txt)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME txt2csv-cli)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
txt2csv-cli cuts a text into lines and each line into fields at a
separator of the user's choice, and writes a CSV table that Excel opens
directly, or an Excel workbook whose cells are all text. It reads GBK
(code page 936), UTF-8 and UTF-16 texts, never matches a separator inside
a character, and streams, so files of any size convert in little memory.
The output file is replaced only once the new table is complete.]])
  # Directories 0755 whatever the umask of the one who builds.
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  include(GNUInstallDirs)
  install(TARGETS txt2csv-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The manual page and the changelog, compressed as Debian wants them:
  # the most, and with no name or time inside, so builds are reproducible.
  configure_file(docs/txt2csv-cli.1.in txt2csv-cli.1 @ONLY)
  configure_file(packaging/changelog changelog COPYONLY)
  set(compressed_docs)
  foreach(document txt2csv-cli.1 changelog)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${document}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND gzip -9n --force --keep ${document}
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${document}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      VERBATIM)
    list(APPEND compressed_docs ${compressed})
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})

  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/txt2csv-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/txt2csv-cli)
endif()

include(CPack)
