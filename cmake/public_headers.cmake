# The interface headers, gathered under include/flicfilter/ of the build tree
# with the paths they are installed at. In the checkout they include one
# another by their paths from the root ("kernel/kernel.h"); the copies
# include them relative to themselves ("../kernel/kernel.h"), so that an
# installed header works with -I<prefix>/include (<flicfilter/filter/filter_api.h>)
# as well as with -I<prefix>/include/flicfilter. A header may include only
# another interface header of the list.
# Usage: flic_public_headers(OUTPUT_DIR header...)   (paths from the root)
function(flic_public_headers out_dir)
  foreach(header ${ARGN})
    set(source ${CMAKE_SOURCE_DIR}/${header})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    get_filename_component(folder ${header} DIRECTORY)
    string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
    foreach(line ${includes})
      string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" path "${line}")
      if(NOT path IN_LIST ARGN)
        message(FATAL_ERROR "${header} includes ${path}, which is not installed")
      endif()
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR}/${path})
      string(REPLACE "${line}" "#include \"${relative}\"" text "${text}")
    endforeach()
    set(copy ${out_dir}/${header})
    set(old "")
    if(EXISTS ${copy})
      file(READ ${copy} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${copy} "${text}")
    endif()
  endforeach()
endfunction()
