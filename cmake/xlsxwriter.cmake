# libxlsxwriter as the target `xlsxwriter`, from Debian's package: the tests
# compare the workbooks with the ones it writes.
find_path(xlsxwriter_include xlsxwriter.h)
find_library(xlsxwriter_library xlsxwriter)
if(NOT xlsxwriter_include OR NOT xlsxwriter_library)
  message(FATAL_ERROR "libxlsxwriter is missing: install libxlsxwriter-dev")
endif()
find_package(ZLIB REQUIRED)
add_library(xlsxwriter UNKNOWN IMPORTED)
set_target_properties(xlsxwriter PROPERTIES
  IMPORTED_LOCATION ${xlsxwriter_library}
  INTERFACE_INCLUDE_DIRECTORIES ${xlsxwriter_include}
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
