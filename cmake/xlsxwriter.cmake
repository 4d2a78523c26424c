# libxlsxwriter as the target `xlsxwriter`: Debian's package natively; for
# Windows a static build from Debian's source package, made in the build
# tree the first time it is configured.
if(WIN32)
  set(xlsxwriter_prefix ${CMAKE_BINARY_DIR}/xlsxwriter)
  if(NOT EXISTS ${xlsxwriter_prefix}/lib/libxlsxwriter.a)
    execute_process(
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-xlsxwriter-mingw
              ${CMAKE_BINARY_DIR}/xlsxwriter-source ${xlsxwriter_prefix}
      RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
      message(FATAL_ERROR "libxlsxwriter for mingw-w64 could not be built")
    endif()
  endif()
  set(xlsxwriter_library ${xlsxwriter_prefix}/lib/libxlsxwriter.a)
  set(xlsxwriter_include ${xlsxwriter_prefix}/include)
  # zlib linked in as well, so that the program needs no DLL.
  set(xlsxwriter_zlib /usr/x86_64-w64-mingw32/lib/libz.a)
  if(NOT EXISTS ${xlsxwriter_zlib})
    message(FATAL_ERROR "zlib for mingw-w64 is missing: install libz-mingw-w64-dev")
  endif()
else()
  find_path(xlsxwriter_include xlsxwriter.h)
  find_library(xlsxwriter_library xlsxwriter)
  find_package(ZLIB REQUIRED)
  set(xlsxwriter_zlib ZLIB::ZLIB)
  if(NOT xlsxwriter_include OR NOT xlsxwriter_library)
    message(FATAL_ERROR "libxlsxwriter is missing: install libxlsxwriter-dev")
  endif()
endif()

add_library(xlsxwriter UNKNOWN IMPORTED)
set_target_properties(xlsxwriter PROPERTIES
  IMPORTED_LOCATION ${xlsxwriter_library}
  INTERFACE_INCLUDE_DIRECTORIES ${xlsxwriter_include}
  INTERFACE_LINK_LIBRARIES ${xlsxwriter_zlib})
