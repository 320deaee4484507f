include(GoogleTest)

# fluxa_add_library(<folder> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Builds the static library fluxa_<folder> with the alias fluxa::<folder>.
function(fluxa_add_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(fluxa_${folder} STATIC ${ARG_SOURCES})
  add_library(fluxa::${folder} ALIAS fluxa_${folder})
  target_include_directories(fluxa_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(fluxa_${folder} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# fluxa_add_test(<label> [NAME <name>] SOURCES ... LIBS ...)
# One GoogleTest executable per library, run with the shared Qt-aware main;
# every test case is registered with ctest under the folder's label. NAME
# (default: the label) names the executable fluxa_<name>_tests, for a
# sub-library that shares its folder's label.
function(fluxa_add_test label)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${label})
  endif()
  set(target fluxa_${ARG_NAME}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE fluxa_testmain ${ARG_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
