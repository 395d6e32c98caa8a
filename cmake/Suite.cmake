# The project's one way to declare a deliverable with its tests, fuzz targets and benchmarks.
#
#   suite_deliverable(NAME [PARTS dir...] [SAME_CODE_AS other] [HEADERS file...] [VERSION_SCRIPT file]
#                     [INTERNAL_EXPORTS file] [CHECK_LINKS target...] [TIMEOUT s])
#       Declares deliverable NAME of cmake/Layout.cmake from the folder the call stands in:
#         include/            the public headers (HEADERS narrows them, relative to the folder)
#         src/                the sources, subfolders included; src/**/x86/ only when the x86 vector code is
#                             built (SUITE_SIMD on an x86-64 processor)
#         tests/*_test.cpp    one GoogleTest executable each, NAME_<file>; tests/support/*.cpp is built once
#                             into NAME_test_support for the tests and benchmarks
#         fuzz/*_fuzz.cpp     one fuzz target each, NAME_<file>, seeded from fuzz/corpus/<file minus _fuzz>/
#         bench/*_bench.cpp   one benchmark each, NAME_<file>
#       A deliverable made of parts names its part folders (PARTS core/base core/tree ...): each part folder
#       has the shape above but for include/, which stays in the deliverable's folder. Every part's src/ is
#       on the include path of the whole deliverable, so private header names are unique in it; a part
#       without src/ holds only checks. The code builds once into an object library, NAME_objects (one per part: NAME_<part>_objects), which
#       the shared library and the deliverable's own tests link; SAME_CODE_AS builds a second shared library
#       from another deliverable's object code (netimagecompat). Links come from the layout. The library
#       gets a SONAME, hidden visibility with NAME_EXPORT from NAME_export.h, its own symbol version node
#       NAME_1 (or VERSION_SCRIPT), a RUNPATH of $ORIGIN, a pkg-config file, a CMake package suite::NAME and
#       install rules. SHARES piece:src/file... builds those files into object libraries NAME_<piece>_objects of
#       their own, which another deliverable builds into itself with TAKES NAME_<piece> (toolbase takes
#       vernac's locks); the layout names NAME among the taker's links or in its suite_builds_in line.
#       INTERNAL_EXPORTS names a file listing the exported names that no public header declares but the
#       interface requires, one per line with # comments; deliverable_links fails on any other such export. Its names of the form __suite_NAME_<symbol> are the private names of the functions
#       and constants that sibling deliverables use (see "Calls between deliverables" below). CHECK_LINKS
#       adds targets (testsupport::...) to the tests and benchmarks, FUZZ_LINKS to the fuzz targets.
#       THREAD_TESTS stem... labels tests/<stem>_test.cpp "threads": the tests that run threads, which
#       scripts/test --mode tsan runs under ThreadSanitizer.
#   suite_objects(NAME SOURCES ... [INCLUDES dir...] [PRIVATE_INCLUDES dir...])
#       Library code of no deliverable (a platform/ layer, or an engine of cmake/Layout.cmake's suite_engine
#       lines as engine_<engine>) that deliverables build into themselves with TAKES NAME: the object library
#       NAME_objects, hidden and unable to throw like every deliverable's code.
#   suite_test(NAME SOURCES ... [LINKS ...] [INCLUDES ...] [PREFIX deliverable] [LABEL label] [TIMEOUT s])
#       A GoogleTest executable; every test case becomes a CTest test named "<PREFIX>.<Suite>.<Case>"
#       (ctest -R '^squeeze\.'), labelled LABEL when given (ctest -L threads); the target checks_<name> builds
#       every executable with that label or prefix.
#   suite_fuzz(NAME SOURCE file [LINKS ...] [INCLUDES ...] CORPUS dir)
#       A libFuzzer target NAME; without SUITE_FUZZ it builds as a replay of its corpus that runs as a test.
#   suite_bench(NAME SOURCES ... [LINKS ...] [INCLUDES ...])
#       A benchmark that prints "name<TAB>figure<TAB>unit" lines; run all with scripts/bench.
#   suite_installed_folder(OUT folder)
#       A data folder given relative to the install prefix, as a library names it at run time: relative to the
#       folder it is installed in, which suite/installed.h turns into a path (an absolute folder stays as it is).

# Calls between deliverables. Other libraries in a process (those SDL's sound servers and Pango bring in) define
# many of the C names ours do, without symbol versions, so a reference by the public name may bind to them
# whatever our version nodes say. Therefore every deliverable binds its references to its own functions and
# constants inside itself (as -Bsymbolic does, but a dynamic list keeps its variables interposable for
# executables' copy relocations), and a deliverable calls a sibling only by private names: each provider lists
# __suite_NAME_<symbol> in its INTERNAL_EXPORTS for every function or constant a sibling uses (its variables
# stay interposable and are reached by their public names); the provider exports that second name (an alias made
# at link time) in the version node NAME_PRIVATE, and the build force-includes generated/private/NAME_private.h
# into its callers' code, which renames their references (#pragma redefine_extname) from the public name to the
# private one. deliverable_links fails where a deliverable still imports a sibling's public name.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)
find_package(PkgConfig REQUIRED)

set(SUITE_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/generated/include)
file(MAKE_DIRECTORY ${SUITE_GENERATED_INCLUDE})
set(SUITE_GENERATED_PRIVATE ${CMAKE_BINARY_DIR}/generated/private)
set(SUITE_BENCH_DIR ${CMAKE_BINARY_DIR}/bench-bin)
file(WRITE ${CMAKE_BINARY_DIR}/fuzz-corpora.txt "")

# The x86-64 vector kernels are built only where they can run; everywhere else, and with SUITE_SIMD off,
# the portable kernels beside them do the work.
if(SUITE_SIMD AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(SUITE_X86_SIMD ON)
else()
  set(SUITE_X86_SIMD OFF)
endif()

# Build-wide flags. Sanitizers apply to everything so that a fault inside a library is caught from any test.
add_compile_options(-Wall -Wextra -fno-strict-aliasing -ffp-contract=off)
if(SUITE_WERROR)
  add_compile_options(-Werror)
endif()
if(SUITE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
elseif(SUITE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
elseif(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(SUITE_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SUITE_COVERAGE is clang's source-based coverage: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
  add_link_options(-fprofile-instr-generate)
endif()

# Every shared library binds calls of its own functions inside itself, whatever its link options say besides:
# Pango brings Debian's font, shaping and image libraries into a process, and they define C names ours define.
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-Wl,-Bsymbolic-functions>)

define_property(GLOBAL PROPERTY SUITE_DELIVERABLES BRIEF_DOCS "declared deliverables" FULL_DOCS "names")

# Enters the folder of every deliverable of the layout that exists. SUITE_ONLY picks areas ("audio"),
# folders ("audio/lossyfile") or deliverables ("lossyfile"); what they link or build into themselves, and what
# their checks link, is built too, without its checks.
function(suite_add_folders)
  set(wanted "")
  set(known "")
  foreach(name IN LISTS SUITE_LAYOUT_NAMES)
    set(folder ${SUITE_FOLDER_${name}})
    string(REGEX REPLACE "/.*" "" area "${folder}")
    list(APPEND known ${name} ${folder} ${area})
    if(SUITE_ONLY STREQUAL "" OR name IN_LIST SUITE_ONLY OR folder IN_LIST SUITE_ONLY OR area IN_LIST SUITE_ONLY)
      list(APPEND wanted ${name})
    endif()
  endforeach()
  # A misspelt choice would configure nothing and pass every check.
  foreach(item IN LISTS SUITE_ONLY)
    if(NOT item IN_LIST known)
      message(FATAL_ERROR "SUITE_ONLY names ${item}, which is no area, folder or deliverable of cmake/Layout.cmake")
    endif()
  endforeach()
  set(needed ${wanted})
  foreach(name IN LISTS wanted)
    foreach(link IN LISTS SUITE_CHECKS_LINK_${name})
      if(NOT link IN_LIST needed)
        list(APPEND needed ${link})
      endif()
    endforeach()
  endforeach()
  set(i 0)
  list(LENGTH needed count)
  while(i LESS count)
    list(GET needed ${i} name)
    # Entering a folder declares every deliverable in it (netimage's folder holds netimagecompat too).
    set(siblings "")
    foreach(other IN LISTS SUITE_LAYOUT_NAMES)
      if(SUITE_FOLDER_${other} STREQUAL SUITE_FOLDER_${name})
        list(APPEND siblings ${other})
      endif()
    endforeach()
    foreach(link IN LISTS SUITE_LAYOUT_${name} SUITE_BUILDS_IN_${name} siblings)
      if(DEFINED SUITE_FOLDER_${link} AND NOT link IN_LIST needed)
        list(APPEND needed ${link})
      endif()
    endforeach()
    math(EXPR i "${i} + 1")
    list(LENGTH needed count)
  endwhile()

  # What gets built: the links to deliverables whose folders do not exist yet are left out.
  set(built "")
  foreach(name IN LISTS needed)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${SUITE_FOLDER_${name}}/CMakeLists.txt)
      list(APPEND built ${name})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY SUITE_BUILT ${built})

  # Every deliverable's export macro header, so that an engine can take a deliverable's public headers for its
  # records in a build that does not configure that deliverable.
  foreach(name IN LISTS SUITE_LAYOUT_NAMES)
    string(TOUPPER "${name}" SUITE_EXPORT_NAME)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/export.h.in ${SUITE_GENERATED_INCLUDE}/${name}_export.h @ONLY)
  endforeach()

  # The engines the built deliverables take, before the deliverables; their checks go with a wanted taker's.
  foreach(engine IN LISTS SUITE_ENGINE_NAMES)
    set(taken_by_built OFF)
    set(SUITE_FOLDER_CHECKS OFF)
    foreach(taker IN LISTS SUITE_ENGINE_TAKERS_${engine})
      if(taker IN_LIST built)
        set(taken_by_built ON)
      endif()
      if(taker IN_LIST wanted)
        set(SUITE_FOLDER_CHECKS ON)
      endif()
    endforeach()
    if(taken_by_built)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${SUITE_ENGINE_FOLDER_${engine}}
        ${CMAKE_BINARY_DIR}/${SUITE_ENGINE_FOLDER_${engine}})
    endif()
  endforeach()

  set(entered "")
  foreach(name IN LISTS SUITE_LAYOUT_NAMES)
    set(folder ${SUITE_FOLDER_${name}})
    if(NOT name IN_LIST needed OR folder IN_LIST entered OR NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      continue()
    endif()
    list(APPEND entered ${folder})
    set(SUITE_FOLDER_CHECKS OFF)
    foreach(other IN LISTS SUITE_LAYOUT_NAMES)
      if(SUITE_FOLDER_${other} STREQUAL folder AND other IN_LIST wanted)
        set(SUITE_FOLDER_CHECKS ON)
      endif()
    endforeach()
    add_subdirectory(${PROJECT_SOURCE_DIR}/${folder} ${CMAKE_BINARY_DIR}/${folder})
  endforeach()
endfunction()

# Turns Layout names into link items: deliverables stay target names, outside libraries become pkg-config targets
# (or imported targets of their library files, which users of an installed deliverable never need).
function(_suite_link_items out_var)
  set(items "")
  get_property(built GLOBAL PROPERTY SUITE_BUILT)
  foreach(name IN LISTS ARGN)
    if(name IN_LIST SUITE_LAYOUT_NAMES AND NOT name IN_LIST built)
      # Only a deliverable whose folder does not exist yet is left out: dropping any other would leave its
      # users to fail at link time.
      if(EXISTS ${PROJECT_SOURCE_DIR}/${SUITE_FOLDER_${name}}/CMakeLists.txt)
        message(FATAL_ERROR "${name} is linked, but this configuration does not build it: cmake/Layout.cmake "
          "names it among the links, what is built in, or what the checks link, of the deliverable linking it")
      endif()
      continue()
    endif()
    if(DEFINED SUITE_OUTSIDE_${name}_PKG)
      foreach(pkg IN LISTS SUITE_OUTSIDE_${name}_PKG)
        string(MAKE_C_IDENTIFIER "${pkg}" id)
        if(NOT TARGET PkgConfig::suite_${id})
          pkg_check_modules(suite_${id} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
        endif()
        list(APPEND items PkgConfig::suite_${id})
      endforeach()
    elseif(DEFINED SUITE_OUTSIDE_${name}_FILES)
      foreach(file IN LISTS SUITE_OUTSIDE_${name}_FILES)
        string(MAKE_C_IDENTIFIER "${file}" id)
        if(NOT TARGET suite_file_${id})
          find_library(SUITE_FILE_${id} NAMES ${file} REQUIRED)
          add_library(suite_file_${id} SHARED IMPORTED GLOBAL)
          set_target_properties(suite_file_${id} PROPERTIES IMPORTED_LOCATION ${SUITE_FILE_${id}})
        endif()
        list(APPEND items suite_file_${id})
      endforeach()
    else()
      list(APPEND items ${name})
    endif()
  endforeach()
  set(${out_var} ${items} PARENT_SCOPE)
endfunction()

# The sources under a src/ folder, the x86 ones only when they are built.
function(_suite_sources dir out_var)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(NOT SUITE_X86_SIMD)
    list(FILTER found EXCLUDE REGEX "/x86/")
  endif()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Sorts a deliverable's layout links by whether its public headers include their headers: those are part of
# its interface and pass on to its users (pkg-config Requires, the CMake package's link interface), the others
# only link it (Requires.private). A deliverable's headers are <name>.h or under <name>/; an outside
# library's match SUITE_OUTSIDE_<NAME>_HEADERS. Sets public_links, private_links (deliverables that are
# built), public_outside, private_outside (outside names) in the caller.
function(_suite_split_links name headers)
  set(included "")
  foreach(header IN LISTS headers)
    file(STRINGS ${header} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" file "${line}")
      list(APPEND included ${file})
    endforeach()
  endforeach()
  get_property(built GLOBAL PROPERTY SUITE_BUILT)
  foreach(kind IN ITEMS public_links private_links public_outside private_outside)
    set(${kind} "")
  endforeach()
  foreach(link IN LISTS SUITE_LAYOUT_${name})
    if(DEFINED SUITE_OUTSIDE_${link}_PKG OR DEFINED SUITE_OUTSIDE_${link}_FILES)
      set(pattern "^(${SUITE_OUTSIDE_${link}_HEADERS})$")
      set(kind outside)
    elseif(link IN_LIST built)
      set(pattern "^${link}(\\.h|/)")
      set(kind links)
    else()
      continue()
    endif()
    set(visibility private)
    foreach(file IN LISTS included)
      if(file MATCHES "${pattern}")
        set(visibility public)
      endif()
    endforeach()
    list(APPEND ${visibility}_${kind} ${link})
  endforeach()
  foreach(kind IN ITEMS public_links private_links public_outside private_outside)
    set(${kind} "${${kind}}" PARENT_SCOPE)
  endforeach()
  set(public_outside_names "${public_outside}" PARENT_SCOPE)
  set(private_outside_names "${private_outside}" PARENT_SCOPE)
endfunction()

function(suite_installed_folder out_var folder)
  if(IS_ABSOLUTE "${folder}")
    set(${out_var} "${folder}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH from_libdir "/prefix/${CMAKE_INSTALL_LIBDIR}" "/prefix/${folder}")
    set(${out_var} "${from_libdir}" PARENT_SCOPE)
  endif()
endfunction()

# One object library of library code: hidden, position independent, and unable to throw.
function(_suite_object_library target name sources)
  add_library(${target} OBJECT ${sources})
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
  target_include_directories(${target} PUBLIC ${SUITE_GENERATED_INCLUDE})
  target_link_libraries(${target} PUBLIC suite_common suite_platform)
endfunction()

# The symbols a provider's INTERNAL_EXPORTS file gives private names (__suite_NAME_<symbol>), into out_var.
function(_suite_private_symbols name file out_var)
  set(symbols "")
  if(file)
    file(STRINGS ${file} lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(STRIP "${line}" line)
      if(line MATCHES "^__suite_${name}_(.+)$")
        list(APPEND symbols ${CMAKE_MATCH_1})
      endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endif()
  set(${out_var} ${symbols} PARENT_SCOPE)
endfunction()

# The header that renames a caller's references to the provider's symbols. A name two providers list
# goes to the first of them that the caller's layout line names.
function(_suite_private_header name symbols)
  set(text "/* Generated from ${name}'s exported internals: its names that sibling deliverables call, renamed to the\n")
  string(APPEND text "   private names only ${name} defines. Force-included into the code of the deliverables ")
  string(APPEND text "that link it. */\n")
  foreach(symbol IN LISTS symbols)
    string(APPEND text "#ifndef SUITE_PRIVATE_${symbol}\n#define SUITE_PRIVATE_${symbol}\n")
    string(APPEND text "#pragma redefine_extname ${symbol} __suite_${name}_${symbol}\n#endif\n")
  endforeach()
  file(CONFIGURE OUTPUT ${SUITE_GENERATED_PRIVATE}/${name}_private.h CONTENT "${text}" @ONLY)
endfunction()

function(suite_objects name)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDES;PRIVATE_INCLUDES" ${ARGN})
  _suite_object_library(${name}_objects ${name} "${A_SOURCES}")
  target_include_directories(${name}_objects PUBLIC ${A_INCLUDES} PRIVATE ${A_PRIVATE_INCLUDES})
endfunction()

# A piece taken from another deliverable must be built by a folder entered before, which the layout ensures
# only when it names that deliverable among the taker's links or what it builds in.
function(_suite_check_taken name piece)
  # An engine's object libraries are engine_<engine> and engine_<engine>_<piece>.
  if(piece MATCHES "^engine_([a-z0-9]+)" AND CMAKE_MATCH_1 IN_LIST SUITE_ENGINE_NAMES)
    if(NOT name IN_LIST SUITE_ENGINE_TAKERS_${CMAKE_MATCH_1})
      message(FATAL_ERROR "${name} takes the engine ${CMAKE_MATCH_1}, which cmake/Layout.cmake does not build into it: "
        "name it in suite_engine(${CMAKE_MATCH_1} ...)")
    endif()
    return()
  endif()
  set(hint "name its deliverable in suite_builds_in(${name} ...) of cmake/Layout.cmake")
  if(NOT TARGET ${piece}_objects)
    message(FATAL_ERROR "${name} takes ${piece}, which no folder entered before it builds: ${hint}")
  endif()
  get_property(owner TARGET ${piece}_objects PROPERTY SUITE_PIECE_OF)
  if(owner AND NOT owner STREQUAL name AND NOT owner IN_LIST SUITE_LAYOUT_${name}
     AND NOT owner IN_LIST SUITE_BUILDS_IN_${name})
    message(FATAL_ERROR "${name} takes ${piece} of ${owner}, which cmake/Layout.cmake does not say: ${hint}")
  endif()
endfunction()

function(suite_deliverable name)
  cmake_parse_arguments(A "" "SAME_CODE_AS;VERSION_SCRIPT;INTERNAL_EXPORTS;TIMEOUT"
    "PARTS;HEADERS;CHECK_LINKS;FUZZ_LINKS;SHARES;TAKES;THREAD_TESTS" ${ARGN})
  if(NOT name IN_LIST SUITE_LAYOUT_NAMES)
    message(FATAL_ERROR "${name} is not a deliverable of cmake/Layout.cmake")
  endif()
  if(NOT "${PROJECT_SOURCE_DIR}/${SUITE_FOLDER_${name}}" STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}")
    message(FATAL_ERROR "${name} belongs in ${SUITE_FOLDER_${name}}, as cmake/Layout.cmake says")
  endif()
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_dir ${folder}/include)
  _suite_link_items(links ${SUITE_LAYOUT_${name}})

  # The object code: the folder's src/, or each part's.
  set(private_symbols "")
  if(A_SAME_CODE_AS)
    get_property(objects GLOBAL PROPERTY SUITE_OBJECTS_${A_SAME_CODE_AS})
    set(part_dirs "")
  else()
    set(part_dirs ${folder})
    if(A_PARTS)
      list(TRANSFORM A_PARTS PREPEND ${folder}/ OUTPUT_VARIABLE part_dirs)
    endif()
    set(objects "")
    set(private_includes "")
    foreach(dir IN LISTS part_dirs)
      if(EXISTS ${dir}/src)
        list(APPEND private_includes ${dir}/src)
      endif()
    endforeach()
    # Pieces other deliverables build into themselves ("piece:src/file.cpp") get object libraries of their own.
    set(pieces "")
    set(shared_files "")
    foreach(entry IN LISTS A_SHARES)
      string(REPLACE ":" ";" entry "${entry}")
      list(GET entry 0 piece)
      list(GET entry 1 file)
      list(APPEND pieces ${piece})
      list(APPEND piece_${piece} ${folder}/${file})
      list(APPEND shared_files ${folder}/${file})
    endforeach()
    list(REMOVE_DUPLICATES pieces)
    set(taken "")
    foreach(piece IN LISTS A_TAKES)
      _suite_check_taken(${name} ${piece})
      list(APPEND taken ${piece}_objects)
    endforeach()
    set(targets "")
    foreach(dir IN LISTS part_dirs)
      set(target ${name}_objects)
      if(A_PARTS)
        file(RELATIVE_PATH part ${folder} ${dir})
        string(MAKE_C_IDENTIFIER "${part}" part)
        set(target ${name}_${part}_objects)
      endif()
      _suite_sources(${dir}/src sources)
      if(shared_files)
        list(REMOVE_ITEM sources ${shared_files})
      endif()
      # A part may hold only checks (of the parts below it together).
      if(NOT sources)
        continue()
      endif()
      _suite_object_library(${target} ${name} "${sources}")
      list(APPEND targets ${target})
    endforeach()
    foreach(piece IN LISTS pieces)
      _suite_object_library(${name}_${piece}_objects ${name} "${piece_${piece}}")
      set_property(TARGET ${name}_${piece}_objects PROPERTY SUITE_PIECE_OF ${name})
      list(APPEND targets ${name}_${piece}_objects)
    endforeach()
    get_property(built GLOBAL PROPERTY SUITE_BUILT)
    foreach(target IN LISTS targets)
      target_include_directories(${target} PUBLIC ${include_dir} ${private_includes})
      # A taken piece lends its usage requirements (its deliverable's headers); its code comes in below.
      target_link_libraries(${target} PUBLIC ${links} ${taken})
      # Calls to sibling deliverables go by their private names.
      foreach(link IN LISTS SUITE_LAYOUT_${name})
        if(link IN_LIST built)
          target_compile_options(${target} PRIVATE "SHELL:-include ${SUITE_GENERATED_PRIVATE}/${link}_private.h")
        endif()
      endforeach()
    endforeach()
    set(internals_file "")
    if(A_INTERNAL_EXPORTS)
      set(internals_file ${folder}/${A_INTERNAL_EXPORTS})
    endif()
    _suite_private_symbols(${name} "${internals_file}" private_symbols)
    _suite_private_header(${name} "${private_symbols}")
    set_property(GLOBAL PROPERTY SUITE_OBJECTS_${name} ${targets})
    set(objects ${targets} ${taken})
  endif()

  set(object_files "")
  foreach(obj IN LISTS objects)
    list(APPEND object_files $<TARGET_OBJECTS:${obj}>)
  endforeach()
  add_library(${name} SHARED ${object_files})
  # One version story: the package's version names the library file, its major number the SONAME and the
  # symbol version node.
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
    INSTALL_RPATH "$ORIGIN")
  foreach(obj IN LISTS objects)
    target_link_libraries(${name} PRIVATE $<BUILD_INTERFACE:${obj}>)
  endforeach()
  # The private names alias the public ones in the library. Executables that link its object code reach
  # them there too: a caller's object code brings the provider's shared library along.
  foreach(symbol IN LISTS private_symbols)
    target_link_options(${name} PRIVATE "-Wl,--defsym=__suite_${name}_${symbol}=${symbol}")
  endforeach()

  string(TOUPPER "${name}" upper)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${include_dir}> $<BUILD_INTERFACE:${SUITE_GENERATED_INCLUDE}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

  if(A_HEADERS)
    list(TRANSFORM A_HEADERS PREPEND ${folder}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB_RECURSE headers ${include_dir}/*.h)
  endif()
  _suite_split_links(${name} "${headers}")
  # NEEDED is exactly the layout: its deliverables are kept whether or not the code calls them yet, and what
  # they bring along only if it is used.
  target_link_libraries(${name} PUBLIC ${public_links} PRIVATE ${private_links})
  _suite_link_items(public_outside ${public_outside})
  _suite_link_items(private_outside ${private_outside})
  target_link_libraries(${name} PRIVATE ${public_outside} ${private_outside})
  foreach(t IN LISTS public_outside)
    # A package may bring several directories (GLib does) or none.
    get_target_property(inc ${t} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS inc)
      target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${dir}>)
    endforeach()
  endforeach()
  set(kept "")
  foreach(link IN LISTS public_links private_links)
    string(APPEND kept " $<TARGET_LINKER_FILE:${link}>")
  endforeach()
  target_link_options(${name} PRIVATE -Wl,--as-needed "SHELL:-Wl,--no-as-needed${kept} -Wl,--as-needed")

  if(A_VERSION_SCRIPT)
    set(version_script ${A_VERSION_SCRIPT})
  else()
    set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    # Written only when its text changes: the map is a link dependency, so a rewrite would relink.
    file(CONFIGURE OUTPUT ${version_script} CONTENT "${upper}_${PROJECT_VERSION_MAJOR} {\n  global: *;\n  local: _Z*;\n};\n"
      @ONLY)
  endif()
  target_link_options(${name} PRIVATE -Wl,--version-script=${version_script})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${version_script})
  # The private names siblings call stand in a version node of their own.
  if(private_symbols)
    list(TRANSFORM private_symbols PREPEND "    __suite_${name}_" OUTPUT_VARIABLE private_entries)
    list(JOIN private_entries ";\n" private_text)
    set(private_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_private.map)
    file(CONFIGURE OUTPUT ${private_script} CONTENT "${upper}_PRIVATE {\n  global:\n${private_text};\n};\n" @ONLY)
    target_link_options(${name} PRIVATE -Wl,--version-script=${private_script})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${private_script})
  endif()
  # Its references to its own functions and constants bind inside it, whatever else a process has loaded;
  # its exported variables stay interposable, so that an executable's copy relocation of one remains the one
  # object. The list of those is made from the object code just before each link.
  set(interposable ${CMAKE_CURRENT_BINARY_DIR}/${name}.interposable)
  add_custom_command(TARGET ${name} PRE_LINK
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/links/interposable_data.sh ${interposable}
      ${upper}_${PROJECT_VERSION_MAJOR} ${object_files}
    COMMAND_EXPAND_LISTS VERBATIM)
  target_link_options(${name} PRIVATE -Wl,--dynamic-list=${interposable})
  if(NOT SUITE_FUZZ)
    # Every symbol must come from a declared link, so NEEDED says the whole truth.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()

  # Installation: library, headers, pkg-config file, CMake package.
  install(TARGETS ${name} EXPORT ${name}-targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH rel ${include_dir} ${header})
    get_filename_component(sub "${rel}" DIRECTORY)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${sub})
  endforeach()
  install(FILES ${SUITE_GENERATED_INCLUDE}/${name}_export.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/${name}.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

  set(public_pkgs "")
  set(private_pkgs "")
  foreach(link IN LISTS public_outside_names)
    list(APPEND public_pkgs ${SUITE_OUTSIDE_${link}_PKG})
  endforeach()
  foreach(link IN LISTS private_outside_names)
    list(APPEND private_pkgs ${SUITE_OUTSIDE_${link}_PKG})
  endforeach()
  list(JOIN public_links " " pc_public)
  list(JOIN public_pkgs " " pc_public_outside)
  list(JOIN private_links " " pc_private)
  list(JOIN private_pkgs " " pc_private_outside)
  # The file finds its prefix from where it lies, so an installed tree can move.
  file(RELATIVE_PATH SUITE_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" SUITE_PC_TO_PREFIX "${SUITE_PC_TO_PREFIX}")
  set(SUITE_PC_NAME ${name})
  # Definitions the public headers require of their users (SUITE_PUBLIC_DEFINITIONS_<name>, set before the
  # deliverable is declared): in the CMake target's interface and the pkg-config Cflags.
  set(SUITE_PC_CFLAGS "")
  foreach(def IN LISTS SUITE_PUBLIC_DEFINITIONS_${name})
    target_compile_definitions(${name} INTERFACE ${def})
    string(APPEND SUITE_PC_CFLAGS " -D${def}")
  endforeach()
  string(STRIP "${pc_public} ${pc_public_outside}" SUITE_PC_REQUIRES)
  string(STRIP "${pc_private} ${pc_private_outside}" SUITE_PC_REQUIRES_PRIVATE)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/deliverable.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  set(SUITE_CONFIG_NAME ${name})
  set(SUITE_CONFIG_DEPENDS "${public_links}")
  set(SUITE_CONFIG_OUTSIDE "${public_pkgs}")
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/deliverable-config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${name}-config.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${name}-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(EXPORT ${name}-targets NAMESPACE suite:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}-config.cmake ${CMAKE_CURRENT_BINARY_DIR}/${name}-config-version.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})

  # What deliverable_links checks: the headers that declare the exports and the listed internal ones.
  list(JOIN headers "," header_list)
  if(A_INTERNAL_EXPORTS)
    set(internals ${folder}/${A_INTERNAL_EXPORTS})
  else()
    set(internals "-")
  endif()
  set_property(GLOBAL PROPERTY SUITE_CHECK_${name} "${header_list} ${internals}")
  set_property(GLOBAL PROPERTY SUITE_INTERPOSABLE_${name} ${interposable})
  set_property(GLOBAL APPEND PROPERTY SUITE_DELIVERABLES ${name})

  # The checks kept in the folder (or in each part), linked to the object code.
  _suite_skip_unless_checked()
  set(timeout "")
  if(A_TIMEOUT)
    set(timeout TIMEOUT ${A_TIMEOUT})
  endif()
  foreach(dir IN LISTS part_dirs)
    # Each part's checks run in a binary folder of their own.
    file(RELATIVE_PATH part ${folder} ${dir})
    set(binary_dir ${CMAKE_CURRENT_BINARY_DIR}/${part})
    file(MAKE_DIRECTORY ${binary_dir})
    set(place SOURCE_DIR ${dir} BINARY_DIR ${binary_dir})
    set(check_links ${objects} ${A_CHECK_LINKS})
    file(GLOB support CONFIGURE_DEPENDS ${dir}/tests/support/*.cpp ${dir}/tests/support/*.c)
    if(support AND (SUITE_TESTS OR SUITE_BENCH))
      set(support_target ${name}_test_support)
      if(A_PARTS)
        file(RELATIVE_PATH part ${folder} ${dir})
        string(MAKE_C_IDENTIFIER "${part}" part)
        set(support_target ${name}_${part}_test_support)
      endif()
      # Object code, so that it takes only the usage requirements of the object code it is tested with.
      add_library(${support_target} OBJECT ${support})
      target_compile_options(${support_target} PRIVATE -O0)
      _suite_test_data(${support_target} ${dir} ${binary_dir})
      target_include_directories(${support_target} PUBLIC ${dir}/tests)
      target_link_libraries(${support_target} PUBLIC ${check_links})
      if(TARGET GTest::gtest)
        target_link_libraries(${support_target} PUBLIC GTest::gtest)
      endif()
      list(APPEND check_links ${support_target})
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
    foreach(file IN LISTS tests)
      get_filename_component(stem ${file} NAME_WE)
      string(REGEX REPLACE "_test$" "" short ${stem})
      set(label "")
      if(short IN_LIST A_THREAD_TESTS)
        set(label LABEL threads)
      endif()
      suite_test(${name}_${stem} SOURCES ${file} LINKS ${check_links} INCLUDES ${dir}/tests PREFIX ${name}
        ${label} ${place} ${timeout})
    endforeach()
    file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*_fuzz.cpp)
    foreach(file IN LISTS fuzzers)
      get_filename_component(stem ${file} NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" corpus ${stem})
      suite_fuzz(${name}_${stem} SOURCE ${file} LINKS ${objects} ${A_FUZZ_LINKS} INCLUDES ${dir}/tests
        CORPUS ${dir}/fuzz/corpus/${corpus} LABELS ${name})
    endforeach()
    file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench/*_bench.cpp)
    foreach(file IN LISTS benches)
      get_filename_component(stem ${file} NAME_WE)
      suite_bench(${name}_${stem} SOURCES ${file} LINKS ${check_links} INCLUDES ${dir}/tests SOURCE_DIR ${dir})
    endforeach()
  endforeach()
endfunction()

# Every label of a test executable has a build target, checks_<label>, that builds the executables carrying
# it: a test mode that runs `ctest -L <label>` builds only what that runs.
function(_suite_label_target target)
  foreach(label IN LISTS ARGN)
    if(NOT TARGET checks_${label})
      add_custom_target(checks_${label})
    endif()
    add_dependencies(checks_${label} ${target})
  endforeach()
endfunction()

# Where a test finds its files: its own folders; third-party data in the shared folder beside the checkout;
# unpacked Debian data files in build/test-data (scripts/fetch-test-data).
function(_suite_test_data target source_dir binary_dir)
  target_compile_definitions(${target} PRIVATE TEST_SOURCE_DIR="${source_dir}" TEST_BINARY_DIR="${binary_dir}"
    TEST_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared" TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/build/test-data")
endfunction()

# A folder entered only because something links it declares no checks.
macro(_suite_skip_unless_checked)
  if(DEFINED SUITE_FOLDER_CHECKS AND NOT SUITE_FOLDER_CHECKS)
    return()
  endif()
endmacro()

function(suite_test name)
  _suite_skip_unless_checked()
  if(NOT SUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT;SOURCE_DIR;BINARY_DIR;PREFIX;LABEL" "SOURCES;LINKS;INCLUDES" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_SOURCE_DIR)
    set(A_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT A_BINARY_DIR)
    set(A_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_executable(${name} ${A_SOURCES})
  # Test code (and a deliverable's tests/support/) builds without optimisation, several times faster than
  # with it; the library code it drives keeps the build's own.
  target_compile_options(${name} PRIVATE -O0)
  _suite_link_items(items ${A_LINKS})
  target_link_libraries(${name} PRIVATE ${items} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${A_INCLUDES} ${SUITE_GENERATED_INCLUDE})
  _suite_test_data(${name} ${A_SOURCE_DIR} ${A_BINARY_DIR})
  set(prefix "")
  if(A_PREFIX)
    set(prefix "${A_PREFIX}.")
  endif()
  _suite_label_target(${name} ${A_PREFIX} ${A_LABEL})
  # The discovered tests get one value per property (CMake 3.25 splits lists there): the rest of the test
  # environment comes from scripts/test, and a deliverable's tests are picked by their prefix.
  set(label "")
  if(A_LABEL)
    set(label LABELS ${A_LABEL})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    TEST_PREFIX "${prefix}"
    WORKING_DIRECTORY ${A_BINARY_DIR}
    PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT SDL_AUDIODRIVER=dummy ${label})
endfunction()

function(suite_fuzz name)
  _suite_skip_unless_checked()
  cmake_parse_arguments(A "" "SOURCE;CORPUS" "LINKS;INCLUDES;LABELS" ${ARGN})
  _suite_link_items(items ${A_LINKS})
  if(SUITE_FUZZ)
    add_executable(${name} ${A_SOURCE})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-bin)
  elseif(SUITE_TESTS AND SUITE_FUZZ_REPLAY)
    add_executable(${name} ${A_SOURCE})
    target_link_libraries(${name} PRIVATE suite_fuzz_replay)
    add_test(NAME ${name}.replay COMMAND ${name} ${A_CORPUS})
    _suite_label_target(${name} ${A_LABELS} fuzz_replay)
    set_tests_properties(${name}.replay PROPERTIES TIMEOUT 600 LABELS "${A_LABELS};fuzz_replay"
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  else()
    return()
  endif()
  target_link_libraries(${name} PRIVATE ${items})
  target_include_directories(${name} PRIVATE ${A_INCLUDES} ${SUITE_GENERATED_INCLUDE})
  # scripts/fuzz finds each target's seed corpus here.
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-corpora.txt "${name} ${A_CORPUS}\n")
endfunction()

function(suite_bench name)
  _suite_skip_unless_checked()
  if(NOT SUITE_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "SOURCE_DIR" "SOURCES;LINKS;INCLUDES" ${ARGN})
  if(NOT A_SOURCE_DIR)
    set(A_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  add_executable(${name} ${A_SOURCES})
  _suite_link_items(items ${A_LINKS})
  target_link_libraries(${name} PRIVATE ${items} suite_bench_harness)
  target_include_directories(${name} PRIVATE ${A_INCLUDES} ${SUITE_GENERATED_INCLUDE})
  target_compile_definitions(${name} PRIVATE BENCH_SOURCE_DIR="${A_SOURCE_DIR}")
  _suite_test_data(${name} ${A_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUITE_BENCH_DIR})
endfunction()

# After every folder: the tests that each built deliverable links exactly what the layout says, exports only
# what its headers declare, calls its siblings by their private names, imports nothing that throws, and
# comes with its guide and its example; and the tests of tools/links/ over every built library.
function(suite_finish)
  if(NOT SUITE_TESTS)
    return()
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
    if(allowed_text STREQUAL "")
      set(allowed_text "-")
    endif()
    string(TOUPPER "${name}" upper)
    get_property(check GLOBAL PROPERTY SUITE_CHECK_${name})
    set(includes "$<JOIN:$<TARGET_PROPERTY:${name},INTERFACE_INCLUDE_DIRECTORIES>,$<COMMA>>")
    get_property(interposable GLOBAL PROPERTY SUITE_INTERPOSABLE_${name})
    # Every engine's namespace, marked + where the layout builds it into this deliverable and - elsewhere.
    set(engines "")
    foreach(engine IN LISTS SUITE_ENGINE_NAMES)
      if(name IN_LIST SUITE_ENGINE_TAKERS_${engine})
        list(APPEND engines +${SUITE_ENGINE_NAMESPACE_${engine}})
      else()
        list(APPEND engines -${SUITE_ENGINE_NAMESPACE_${engine}})
      endif()
    endforeach()
    list(JOIN engines "," engines_text)
    if(engines_text STREQUAL "")
      set(engines_text "-")
    endif()
    string(APPEND manifest "$<TARGET_FILE:${name}> ${upper}_${PROJECT_VERSION_MAJOR} ${allowed_text} ${check} "
      "${includes} ${interposable} ${engines_text}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deliverables.txt CONTENT "${manifest}")
  set(SUITE_LINK_CHECK_NAMES ${names})
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/links ${CMAKE_BINARY_DIR}/tools/links)
  foreach(check IN ITEMS links imports guides)
    add_test(NAME deliverable_${check}
      COMMAND bash ${PROJECT_SOURCE_DIR}/tools/links/check_deliverables.sh ${check} ${CMAKE_BINARY_DIR}/deliverables.txt
        ${CMAKE_CXX_COMPILER} ${PROJECT_SOURCE_DIR})
  endforeach()
endfunction()
