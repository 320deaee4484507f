# The packages list of the About window ("rqrdpckgs.txt"): every third-party
# library the executable links, with the version we ask for and the version
# this build found. One line per package: name, minimum, found version.

# The numbers of the lines of `header` that match `regex`, joined by dots
# (the macro names hold no digits).
function(_fluxa_header_version out header regex)
  set(v "")
  if(EXISTS "${header}")
    file(STRINGS "${header}" lines REGEX "${regex}")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "[0-9][0-9.]*" part "${line}")
      list(APPEND v "${part}")
    endforeach()
  endif()
  list(JOIN v "." v)
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

function(fluxa_write_packages_list file)
  # OpenCV and QCustomPlot say their version in a header.
  _fluxa_header_version(opencv "${FLUXA_OPENCV_INCLUDE_DIR}/opencv2/core/version.hpp"
                        "#define CV_VERSION_(MAJOR|MINOR|REVISION) ")
  find_file(FLUXA_QCUSTOMPLOT_HEADER qcustomplot.h)
  _fluxa_header_version(qcp "${FLUXA_QCUSTOMPLOT_HEADER}" "#define QCUSTOMPLOT_VERSION_STR ")
  pkg_check_modules(FLUXA_LIBDW QUIET libdw)
  # backward-cpp carries no version of its own: the Debian package's.
  set(backward "")
  find_program(FLUXA_DPKG_QUERY dpkg-query)
  if(FLUXA_DPKG_QUERY)
    execute_process(COMMAND ${FLUXA_DPKG_QUERY} -W -f=\${Version} libbackward-cpp-dev
                    OUTPUT_VARIABLE backward ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "-[^-]*$" "" backward "${backward}")
  endif()

  set(rows
    "Qt|6.4|${Qt6_VERSION}"
    "FFTW|3.3|${FFTW3F_VERSION}"
    "Eigen|3.4|${Eigen3_VERSION}"
    "libtiff|4.0|${TIFF_VERSION}"
    "matio|1.5|${MATIO_VERSION}"
    "RapidJSON|1.1|${RAPIDJSON_VERSION}"
    "QCustomPlot|2.1|${qcp}"
    "Ceres|2.1|${Ceres_VERSION}"
    "OpenCV|4.6|${opencv}"
    "backward-cpp|1.6|${backward}"
    "libdw|0.188|${FLUXA_LIBDW_VERSION}")
  set(text "# name          minimum  found (written at configure time)\n")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" f "${row}")
    list(GET f 0 name)
    list(GET f 1 minimum)
    list(GET f 2 found)
    if(found STREQUAL "")
      set(found "unknown")
    endif()
    string(APPEND text "${name} ${minimum} ${found}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}")
endfunction()
