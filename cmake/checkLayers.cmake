# Checks every #include of the layer folders against the table of
# cmake/FluxaLayers.cmake. Run as a test:
#   cmake -DFLUXA_SOURCE_DIR=<tree> -P cmake/checkLayers.cmake
# Prints one line per forbidden include and fails if there is any.
cmake_minimum_required(VERSION 3.25)
if(NOT FLUXA_SOURCE_DIR)
  message(FATAL_ERROR "checkLayers: set FLUXA_SOURCE_DIR to the tree to check")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/FluxaLayers.cmake")

# Folders of the tree and the layers: an include whose first part names one
# of them is an include of that folder; anything else is a system or a
# same-folder header.
file(GLOB _entries LIST_DIRECTORIES true RELATIVE "${FLUXA_SOURCE_DIR}" "${FLUXA_SOURCE_DIR}/*")
set(_folders ${FLUXA_LAYERS})
foreach(e ${_entries})
  if(IS_DIRECTORY "${FLUXA_SOURCE_DIR}/${e}" AND NOT e MATCHES "^\\.|^build")
    list(APPEND _folders ${e})
  endif()
endforeach()

set(_faults 0)
foreach(layer ${FLUXA_LAYERS})
  file(GLOB_RECURSE _files RELATIVE "${FLUXA_SOURCE_DIR}"
       "${FLUXA_SOURCE_DIR}/${layer}/*.h" "${FLUXA_SOURCE_DIR}/${layer}/*.cpp")
  list(FIND FLUXA_QT_FREE ${layer} _qtFree)
  foreach(f ${_files})
    file(STRINGS "${FLUXA_SOURCE_DIR}/${f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${_lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" inc "${line}")
      set(why "")
      string(REGEX MATCH "^[^/]+" first "${inc}")
      if(inc MATCHES "/" AND first IN_LIST _folders AND NOT first IN_LIST FLUXA_ALLOWED_${layer})
        set(why "${layer}/ may not include ${first}/")
      elseif(_qtFree GREATER -1 AND inc MATCHES "^(Q[A-Za-z]*|Qt[A-Za-z]*/.*|qcustomplot\\.h)$")
        set(why "${layer}/ stays free of Qt")
      else()
        foreach(rule ${FLUXA_PRIVATE_INCLUDES})
          string(REPLACE "=" ";" rule "${rule}")
          list(GET rule 0 prefix)
          list(GET rule 1 owner)
          if(inc MATCHES "^${prefix}/" AND NOT (layer STREQUAL owner AND f MATCHES "(\\.cpp|_p\\.h)$"))
            set(why "${prefix} belongs to the .cpp files and private headers of ${owner}/")
          endif()
        endforeach()
      endif()
      if(why)
        string(STRIP "${line}" line)
        message("${f}: ${line}: ${why}")
        math(EXPR _faults "${_faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_faults GREATER 0)
  message(FATAL_ERROR "checkLayers: ${_faults} forbidden includes")
endif()
message("checkLayers: every include keeps to its layer")
