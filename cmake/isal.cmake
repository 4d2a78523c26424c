# ISA-L's deflate and CRC-32 as the target `isal`: Debian's package natively;
# for Windows a static build from Debian's source package, made in the build
# tree the first time it is configured.
if(WIN32)
  set(isal_prefix ${CMAKE_BINARY_DIR}/isal)
  if(NOT EXISTS ${isal_prefix}/lib/libisal.a)
    execute_process(
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-isal-mingw ${CMAKE_BINARY_DIR}/isal-source
              ${isal_prefix}
      RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
      message(FATAL_ERROR "ISA-L for mingw-w64 could not be built")
    endif()
  endif()
  set(isal_library ${isal_prefix}/lib/libisal.a)
  set(isal_include ${isal_prefix}/include)
else()
  find_path(isal_include isa-l/igzip_lib.h)
  find_library(isal_library isal)
  if(NOT isal_include OR NOT isal_library)
    message(FATAL_ERROR "ISA-L is missing: install libisal-dev")
  endif()
endif()

add_library(isal UNKNOWN IMPORTED)
set_target_properties(isal PROPERTIES
  IMPORTED_LOCATION ${isal_library}
  INTERFACE_INCLUDE_DIRECTORIES ${isal_include})
