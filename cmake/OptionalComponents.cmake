# Helpers for the optional parts of the build (tests, window, benchmarks,
# fuzz targets) and the folders they are made of.

# A part whose packages are missing is left out with one line saying what is
# missing and which Debian package brings it. With ZYN_REQUIRE_ALL (CI) a
# missing part stops the configure instead, so nothing is skipped unseen.
function(zyn_skip_part Part Reason)
  if(ZYN_REQUIRE_ALL)
    message(FATAL_ERROR "${Part}: ${Reason} (ZYN_REQUIRE_ALL is on; scripts/setup.sh installs it)")
  endif()
  message(STATUS "${Part} skipped: ${Reason}")
endfunction()

# Adds every folder below the current source folder that has a
# CMakeLists.txt of its own, in name order; names after EXCEPT are left out.
function(zyn_add_area_folders)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  file(GLOB areas LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT areas)
  foreach(area IN LISTS areas)
    if(area IN_LIST ARG_EXCEPT)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${area} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
      add_subdirectory(${area})
    endif()
  endforeach()
endfunction()
