include(GoogleTest)

# Leak checking of every test in a sanitizer build: on, with the suppressions
# of tests/lsan.supp (third-party libraries only, each with its reason). One
# entry without ';', so that it passes gtest_discover_tests' PROPERTIES as
# one value. Other builds ignore it.
set(FLUXA_TEST_LEAK_CHECK
    "LSAN_OPTIONS=set:detect_leaks=1:suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")

# fluxa_add_layer_folders(<folder>...)
# Adds each folder below the current one that has a CMakeLists.txt: a layer
# joins the build, its tests and its benchmarks once it has code.
function(fluxa_add_layer_folders)
  foreach(dir ${ARGN})
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# fluxa_add_library(<folder> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Builds the static library fluxa_<folder> with the alias fluxa::<folder>.
function(fluxa_add_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(fluxa_${folder} STATIC ${ARG_SOURCES})
  add_library(fluxa::${folder} ALIAS fluxa_${folder})
  target_include_directories(fluxa_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(fluxa_${folder} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# fluxa_add_tool_library(<name> SOURCES ... [LIBS ...])
# A static library of tools/ (synthetic images and the like) that tests and
# benchmarks link; it includes by path from the root, as the layers do.
function(fluxa_add_tool_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# Each test case's time limit, in seconds (-DFLUXA_TEST_TIMEOUT=<s> sets
# another): a test that hangs fails in minutes rather than at ctest's 25.
# Well above the slowest case (70 s alone, 160 s in a run on a machine
# loaded many times over); the sanitizer builds run several times slower.
if(NOT DEFINED FLUXA_TEST_TIMEOUT)
  if(CMAKE_BUILD_TYPE MATCHES "^(Asan|Tsan)$")
    set(FLUXA_TEST_TIMEOUT 1800)
  else()
    set(FLUXA_TEST_TIMEOUT 600)
  endif()
endif()

# fluxa_add_test(<label> [NAME <name>] SOURCES ... LIBS ...)
# One GoogleTest executable per library, run with the shared Qt-aware main;
# every test case is registered with ctest under the folder's label. NAME
# (default: the label) names the executable fluxa_<name>_tests, for a
# sub-library that shares its folder's label. PLATFORM (default: offscreen)
# is the Qt platform the tests run on, e.g. offscreen with a screen layout.
function(fluxa_add_test label)
  cmake_parse_arguments(ARG "" "NAME;PLATFORM" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${label})
  endif()
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  set(target fluxa_${ARG_NAME}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE fluxa_testmain ${ARG_LIBS} GTest::gtest GTest::gmock)
  # The README's list of test programs is checked against these.
  set_property(GLOBAL APPEND PROPERTY FLUXA_TEST_PROGRAMS "${target}=$<TARGET_FILE:${target}>")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT ${FLUXA_TEST_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM}"
               ENVIRONMENT_MODIFICATION "${FLUXA_TEST_LEAK_CHECK}")
endfunction()

# fluxa_add_folder_library(<folder> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# For the application's folders (explorer, tabs, calibration), where many
# features land side by side: every .h/.cpp below the folder belongs to
# fluxa_<folder>, so adding a file never edits a shared list. Nothing is
# built while the folder has no .cpp.
# A target whose sources are globbed gets new files and forms on a rebuild,
# but the AUTOMOC/AUTOUIC step of an existing build reruns only when a file
# it already knows changes, so a new source's form would never be compiled.
# When the list of sources and forms differs from the last configure, the
# step's stamp is removed, which makes it run again.
function(fluxa_autogen_follows_sources target)
  file(GLOB forms CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/forms/*.ui")
  get_target_property(sources ${target} SOURCES)
  set(text "${sources};${forms}")
  set(listFile "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen_inputs.txt")
  set(old "")
  if(EXISTS "${listFile}")
    file(READ "${listFile}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${listFile}" "${text}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()

function(fluxa_add_folder_library folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    return()
  endif()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  fluxa_add_library(${folder} SOURCES ${all}
                    PUBLIC_LIBS ${ARG_PUBLIC_LIBS} PRIVATE_LIBS ${ARG_PRIVATE_LIBS})
  fluxa_autogen_follows_sources(fluxa_${folder})
endfunction()

# fluxa_add_folder_test(<label> LIBS ...)
# The tests of such a folder: every test_*.cpp, *.h and *.ui beside this file.
function(fluxa_add_folder_test label)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
  if(NOT TARGET fluxa_${label} OR NOT sources)
    return()
  endif()
  fluxa_add_test(${label} SOURCES ${sources} LIBS fluxa::${label} ${ARG_LIBS})
  fluxa_autogen_follows_sources(fluxa_${label}_tests)
endfunction()
