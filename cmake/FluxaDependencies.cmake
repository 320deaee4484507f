# Every dependency is a Debian 12 package; build.sh installs them.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Network Test)
qt_standard_project_setup()

find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(MATIO REQUIRED IMPORTED_TARGET matio)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(QCustomPlotQt6 REQUIRED)
find_package(Backward REQUIRED PATHS /usr/lib/backward)
find_package(Threads REQUIRED)
find_package(Ceres 2.1 REQUIRED)
# Ceres is linked as Debian's shared library, not as the static archive its
# CMake package names. The archive brings its own instances of Eigen's
# templates (aligned_malloc, BDCSVD, ...), compiled for Debian's baseline
# settings; the linker keeps one copy of each, ours or Ceres', whichever it
# meets first. As soon as our Eigen settings differ from Debian's (a
# sanitizer build makes Eigen offset its aligned blocks, -mavx gives 32-byte
# alignment), memory one copy allocates is freed by the other. The shared
# library keeps its Eigen to itself: only ceres:: symbols cross.
find_library(FLUXA_CERES_SHARED_LIBRARY NAMES libceres.so REQUIRED)
add_library(FluxaCeres SHARED IMPORTED)
set_target_properties(FluxaCeres PROPERTIES
  IMPORTED_LOCATION "${FLUXA_CERES_SHARED_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:Ceres::ceres,INTERFACE_INCLUDE_DIRECTORIES>"
  INTERFACE_LINK_LIBRARIES "glog::glog;gflags;Threads::Threads;Eigen3::Eigen")
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
