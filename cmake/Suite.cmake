# The project's one way to declare deliverables, shared object code, tests, fuzz targets and benchmarks.
#
#   suite_objects(NAME SOURCES ... [INCLUDES dir...] [LINKS target...])
#       Object code built once and taken into one or more deliverables.
#   suite_deliverable(NAME [SOURCES ...] [OBJECTS objlib...] [LINKS name...] [VERSION_SCRIPT file]
#                     [INCLUDES dir...])
#       A shared library with a SONAME, hidden visibility, its own symbol version node, a pkg-config file,
#       a CMake package config and install rules. LINKS names deliverables and outside libraries
#       (SDL, GLIB, GOBJECT, GMODULE, PANGO) and must agree with cmake/Layout.cmake.
#       Public headers are everything in the folder's include/.
#   suite_test(NAME SOURCES ... [LINKS ...] [TIMEOUT s] [LABELS label...])
#       A GoogleTest executable; every test case becomes a CTest test carrying the labels. Tests that run
#       threads are labelled "threads"; scripts/test --tsan builds them (target suite_thread_tests) and runs
#       them under ThreadSanitizer.
#   suite_fuzz(NAME SOURCE file [LINKS ...] CORPUS dir)
#       A libFuzzer target; without SUITE_FUZZ it builds as a replay of its corpus that runs as a test.
#   suite_bench(NAME SOURCES ... [LINKS ...])
#       A benchmark that prints "name<TAB>figure<TAB>unit" lines; run all with scripts/bench.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)
find_package(PkgConfig REQUIRED)

set(SUITE_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/generated/include)
file(MAKE_DIRECTORY ${SUITE_GENERATED_INCLUDE})
set(SUITE_BENCH_DIR ${CMAKE_BINARY_DIR}/bench-bin)
file(WRITE ${CMAKE_BINARY_DIR}/fuzz-corpora.txt "")

# Build-wide flags. Sanitizers apply to everything so that a fault inside a library is caught from any test.
add_compile_options(-Wall -Wextra -fno-strict-aliasing -ffp-contract=off)
if(SUITE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
elseif(SUITE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
elseif(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

define_property(GLOBAL PROPERTY SUITE_DELIVERABLES BRIEF_DOCS "declared deliverables" FULL_DOCS "names")

function(_suite_hide target)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PRIVATE ${SUITE_GENERATED_INCLUDE})
endfunction()

# Turns Layout names into link items: deliverables stay target names, outside libraries become pkg-config targets.
function(_suite_outside key out_var)
  set(items "")
  foreach(pkg IN LISTS SUITE_OUTSIDE_${key}_PKG)
    string(MAKE_C_IDENTIFIER "${pkg}" id)
    if(NOT TARGET PkgConfig::suite_${id})
      pkg_check_modules(suite_${id} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
    endif()
    list(APPEND items PkgConfig::suite_${id})
  endforeach()
  set(${out_var} ${items} PARENT_SCOPE)
endfunction()

function(_suite_link_items out_var)
  set(items "")
  foreach(name IN LISTS ARGN)
    if(DEFINED SUITE_OUTSIDE_${name}_PKG)
      _suite_outside(${name} outside)
      list(APPEND items ${outside})
    else()
      list(APPEND items ${name})
    endif()
  endforeach()
  set(${out_var} ${items} PARENT_SCOPE)
endfunction()

function(suite_objects name)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDES;LINKS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  _suite_hide(${name})
  target_include_directories(${name} PUBLIC ${A_INCLUDES})
  _suite_link_items(items ${A_LINKS})
  target_link_libraries(${name} PUBLIC ${items})
endfunction()

function(suite_deliverable name)
  cmake_parse_arguments(A "" "VERSION_SCRIPT" "SOURCES;OBJECTS;LINKS;INCLUDES" ${ARGN})
  if(NOT DEFINED SUITE_LAYOUT_${name})
    message(FATAL_ERROR "${name} is not a deliverable of the layout")
  endif()
  foreach(link IN LISTS A_LINKS)
    if(NOT link IN_LIST SUITE_LAYOUT_${name})
      message(FATAL_ERROR "${name} may not link ${link}: the layout allows ${SUITE_LAYOUT_${name}}")
    endif()
  endforeach()

  set(objects "")
  foreach(obj IN LISTS A_OBJECTS)
    list(APPEND objects $<TARGET_OBJECTS:${obj}>)
  endforeach()
  add_library(${name} SHARED ${A_SOURCES} ${objects})
  _suite_hide(${name})
  foreach(obj IN LISTS A_OBJECTS)
    target_link_libraries(${name} PRIVATE $<BUILD_INTERFACE:${obj}>)
  endforeach()

  string(TOUPPER "${name}" upper)
  set(SUITE_EXPORT_NAME ${upper})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/export.h.in ${SUITE_GENERATED_INCLUDE}/${name}_export.h @ONLY)

  set(include_dir ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${include_dir}> $<BUILD_INTERFACE:${SUITE_GENERATED_INCLUDE}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_include_directories(${name} PRIVATE ${A_INCLUDES})

  set(deliverable_links "")
  set(outside_pkgs "")
  foreach(link IN LISTS A_LINKS)
    if(DEFINED SUITE_OUTSIDE_${link}_PKG)
      _suite_outside(${link} outside)
      target_link_libraries(${name} PRIVATE ${outside})
      foreach(t IN LISTS outside)
        # A package may bring several directories (GLib does) or none.
        get_target_property(inc ${t} INTERFACE_INCLUDE_DIRECTORIES)
        foreach(dir IN LISTS inc)
          target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${dir}>)
        endforeach()
      endforeach()
      list(APPEND outside_pkgs ${SUITE_OUTSIDE_${link}_PKG})
    else()
      target_link_libraries(${name} PUBLIC ${link})
      list(APPEND deliverable_links ${link})
    endif()
  endforeach()

  if(A_VERSION_SCRIPT)
    set(version_script ${A_VERSION_SCRIPT})
  else()
    set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    file(WRITE ${version_script} "${upper}_1 {\n  global: *;\n  local: _Z*;\n};\n")
  endif()
  target_link_options(${name} PRIVATE -Wl,--version-script=${version_script})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${version_script})
  if(NOT SUITE_FUZZ)
    # Every symbol must come from a declared link, so NEEDED says the whole truth.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES VERSION 1.0.0 SOVERSION 1)

  # Installation: library, headers, pkg-config file, CMake package.
  install(TARGETS ${name} EXPORT ${name}-targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(EXISTS ${include_dir})
    install(DIRECTORY ${include_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
  install(FILES ${SUITE_GENERATED_INCLUDE}/${name}_export.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  list(JOIN deliverable_links " " pc_requires)
  list(JOIN outside_pkgs " " pc_outside)
  set(SUITE_PC_NAME ${name})
  set(SUITE_PC_REQUIRES "${pc_requires} ${pc_outside}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/deliverable.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  set(SUITE_CONFIG_NAME ${name})
  set(SUITE_CONFIG_DEPENDS "${deliverable_links}")
  set(SUITE_CONFIG_OUTSIDE "${outside_pkgs}")
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/deliverable-config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${name}-config.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${name}-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(EXPORT ${name}-targets NAMESPACE suite:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}-config.cmake ${CMAKE_CURRENT_BINARY_DIR}/${name}-config-version.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})

  set_property(GLOBAL APPEND PROPERTY SUITE_DELIVERABLES ${name})
endfunction()

function(suite_test name)
  if(NOT SUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LINKS;INCLUDES;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(labels "")
  if(A_LABELS)
    set(labels LABELS "${A_LABELS}")
  endif()
  if("threads" IN_LIST A_LABELS)
    set_property(GLOBAL APPEND PROPERTY SUITE_THREAD_TESTS ${name})
  endif()
  add_executable(${name} ${A_SOURCES})
  _suite_link_items(items ${A_LINKS})
  target_link_libraries(${name} PRIVATE ${items} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${A_INCLUDES} ${SUITE_GENERATED_INCLUDE})
  # Third-party test data lies in the shared folder beside the checkout; unpacked Debian data files in
  # build/test-data (scripts/fetch-test-data).
  target_compile_definitions(${name} PRIVATE TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}" TEST_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared"
    TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/build/test-data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${A_TIMEOUT} ${labels}
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

function(suite_fuzz name)
  cmake_parse_arguments(A "" "SOURCE;CORPUS" "LINKS;INCLUDES" ${ARGN})
  _suite_link_items(items ${A_LINKS})
  if(SUITE_FUZZ)
    add_executable(${name}_fuzz ${A_SOURCE})
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzz PRIVATE ${items})
    target_include_directories(${name}_fuzz PRIVATE ${A_INCLUDES} ${SUITE_GENERATED_INCLUDE})
    set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-bin)
  elseif(SUITE_TESTS)
    add_executable(${name}_replay ${A_SOURCE} ${PROJECT_SOURCE_DIR}/tools/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${items})
    target_include_directories(${name}_replay PRIVATE ${A_INCLUDES} ${SUITE_GENERATED_INCLUDE})
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${A_CORPUS})
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 600
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  # scripts/fuzz finds each target's seed corpus here.
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-corpora.txt "${name} ${A_CORPUS}\n")
endfunction()

function(suite_bench name)
  if(NOT SUITE_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;INCLUDES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _suite_link_items(items ${A_LINKS})
  target_link_libraries(${name} PRIVATE ${items} suite_bench_harness)
  target_include_directories(${name} PRIVATE ${A_INCLUDES} ${SUITE_GENERATED_INCLUDE})
  target_compile_definitions(${name} PRIVATE BENCH_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUITE_BENCH_DIR})
endfunction()

# After every area: the test that each built deliverable links exactly what the layout says.
function(suite_finish)
  if(NOT SUITE_TESTS)
    return()
  endif()
  get_property(thread_tests GLOBAL PROPERTY SUITE_THREAD_TESTS)
  add_custom_target(suite_thread_tests)
  if(thread_tests)
    add_dependencies(suite_thread_tests ${thread_tests})
  endif()
  get_property(names GLOBAL PROPERTY SUITE_DELIVERABLES)
  set(manifest "")
  foreach(name IN LISTS names)
    set(allowed "")
    foreach(link IN LISTS SUITE_LAYOUT_${name})
      if(DEFINED SUITE_OUTSIDE_${link}_SONAME)
        list(APPEND allowed ${SUITE_OUTSIDE_${link}_SONAME})
      elseif(link IN_LIST names)
        list(APPEND allowed lib${link})
      endif()
    endforeach()
    list(JOIN allowed "," allowed_text)
    string(TOUPPER "${name}" upper)
    string(APPEND manifest "$<TARGET_FILE:${name}> ${upper}_1 ${allowed_text}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deliverables.txt CONTENT "${manifest}")
  add_test(NAME deliverable_links
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/links/check_links.sh ${CMAKE_BINARY_DIR}/deliverables.txt)
endfunction()

# Declares the checks a deliverable folder keeps in the usual places:
#   tests/*_test.cpp    one GoogleTest executable each (named <deliverable>_<file>), with TEST_SOURCES added
#   fuzz/*_fuzz.cpp     one fuzz target each, seeded from fuzz/corpus/<target>/
#   bench/*_bench.cpp   one benchmark each
#   suite_folder_checks(DELIVERABLE name [LINKS ...] [TEST_SOURCES ...] [BENCH_SOURCES ...] [INCLUDES ...]
#                       [TIMEOUT s] [THREAD_TESTS stem...])
# LINKS defaults to the deliverable itself. The tests/<stem>_test.cpp named in THREAD_TESTS run threads and
# carry the label "threads".
function(suite_folder_checks)
  cmake_parse_arguments(A "" "DELIVERABLE;TIMEOUT" "LINKS;TEST_SOURCES;BENCH_SOURCES;INCLUDES;THREAD_TESTS"
    ${ARGN})
  if(NOT A_LINKS)
    set(A_LINKS ${A_DELIVERABLE})
  endif()
  set(timeout "")
  if(A_TIMEOUT)
    set(timeout TIMEOUT ${A_TIMEOUT})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(file IN LISTS tests)
    get_filename_component(stem ${file} NAME_WE)
    string(REGEX REPLACE "_test$" "" short ${stem})
    set(labels "")
    if(short IN_LIST A_THREAD_TESTS)
      set(labels LABELS threads)
    endif()
    suite_test(${A_DELIVERABLE}_${stem} SOURCES ${file} ${A_TEST_SOURCES} LINKS ${A_LINKS}
      INCLUDES ${A_INCLUDES} ${timeout} ${labels})
  endforeach()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(file IN LISTS fuzzers)
    get_filename_component(stem ${file} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" target ${stem})
    suite_fuzz(${target} SOURCE ${file} LINKS ${A_LINKS} INCLUDES ${A_INCLUDES}
      CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${target})
  endforeach()
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cpp)
  foreach(file IN LISTS benches)
    get_filename_component(stem ${file} NAME_WE)
    suite_bench(${stem} SOURCES ${file} ${A_BENCH_SOURCES} LINKS ${A_LINKS} INCLUDES ${A_INCLUDES})
  endforeach()
endfunction()
