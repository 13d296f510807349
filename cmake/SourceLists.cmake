# Source and test lists are written out in each CMakeLists.txt. A file on disk that matches
# the folder's pattern but is in no list stops the configure step, so nothing new is left out
# of the build without a word.
function(haldrun_require_listed list_var)
  cmake_parse_arguments(R "" "" "GLOBS;EXCEPT" ${ARGN})
  file(GLOB on_disk RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${R_GLOBS})
  foreach(file ${on_disk})
    if(NOT file IN_LIST ${list_var} AND NOT file IN_LIST R_EXCEPT)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is not listed in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
  foreach(file ${${list_var}})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} lists ${file}, which does not exist")
    endif()
  endforeach()
endfunction()
