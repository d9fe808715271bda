# Helpers shared by every module folder.
#
#   qym_module(<name> SOURCES ... [WIN32_SOURCES ...] [PORTABLE_SOURCES ...]
#              [ALONE ...] [DEPS ...] [WIN32_DEPS ...])
#       a static library qym_<name> of the module folder the layer table
#       (cmake/QymLayers.cmake) names <name>; WIN32_SOURCES (the module's
#       win32/ folder) only join the win64 build, PORTABLE_SOURCES (the
#       stand-ins that tests and tools use off Windows) only the native one.
#       Its include root shows its own folder alone; whatever links it sees
#       it through the link. A module of the program may link only the
#       modules the layer table lets it see.
#   qym_include_root(<out> <module>)
#       the include root of a module, for targets that use its headers but
#       do not link it (the hook library and its message numbers).
#   qym_test(<name> [SHARDS <n>] SOURCES ... [ALONE ...] DEPS ...)
#       a native GoogleTest executable, its cases discovered by ctest. Its
#       sources compile a few at a time as one unit (the headers of the
#       test framework are read once per unit, not once per source); the
#       ALONE ones compile on their own, for file-local helpers whose names
#       another source of the executable uses as well. SHARDS splits its
#       cases over n ctest entries <name>.1 ... <name>.n (GoogleTest's own
#       sharding), for an executable that takes minutes where the others
#       take seconds: on two processors it would run on one alone.
#   qym_win32_test(SOURCES ... [ALONE ...] DEPS ... [QUIET_SUITES ...])
#       sources of the one Win32 test executable run under Wine, compiled
#       a few at a time as one unit but the ALONE ones (named there or
#       under SOURCES, as qym_test); helper
#       programs it starts are added to the global property
#       QYM_WIN32_TEST_HELPERS so that they are built with it. Each test
#       case is a ctest entry of its own, in a Wine process of its own,
#       except the QUIET_SUITES (names as GoogleTest lists them, "Rows/X"
#       for parameterised ones): suites that start no program and take no
#       X focus or X keys run together in one Wine process, the ctest entry
#       InOneProcess.<test folder>.
#   qym_gallery(SOURCES ... [ALONE ...] DEPS ...)
#       pages of the gallery program that shows every window of the program
#       (scripts/gallery.sh); built with the Win32 tests, which use it too.
#       Its sources compile a few at a time as one unit but the ALONE ones.
#   qym_win32_long_test(<name> <gtest filter> <timeout seconds>)
#       a ctest entry of its own for Win32 tests that take minutes (suites
#       named Long*, left out of the per-case discovery).
#   qym_bench(SOURCES ... DEPS ...)
#       sources of the one benchmark executable.
#   qym_fuzz_target(<name> SOURCES ... DEPS ... CORPUS <dir>)
#       a libFuzzer target in the fuzz build; in the native build the same
#       entry point replays its saved corpus as an ordinary test.

get_filename_component(QYM_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. REALPATH)
include(${CMAKE_CURRENT_LIST_DIR}/QymLayers.cmake)

# Test code itself gains nothing from the full optimiser but pays for it in
# compile time; the modules it drives keep the build's own level. (Without
# any optimiser the native test units compile in some 30 % less, but the
# tests then take half as long again to twice as long to run: the store's
# tests a shard 30 instead of 14 processor seconds.)
function(qym_light_optimise target)
  if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QYM_FUZZ)
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# Compiles a target's sources in units of several (QYM_UNITY_BATCH a unit,
# 0 for each on its own), but the ALONE ones. Most of a source's compile
# time goes into the headers it includes. The WIN32 sources (those that
# include the system's headers) form units of their own, apart from the
# portable ones: the system's headers rename members (VkKeyScan becomes
# VkKeyScanW) of the portable headers they come before, so every Win32
# unit starts with <windows.h> (qym_win32_headers) and every portable unit
# goes without it; then a member has one name in all the Win32 sources and
# one in all the portable ones, whatever the order of a unit's includes.
# The sources of a unit share one file: a file-local helper (static or in
# an unnamed namespace) or a macro of one source must not be named in
# another source of the same unit; such sources are ALONE.
set(QYM_UNITY_BATCH 8 CACHE STRING "sources compiled together as one unit in the libraries and test executables; 0: each alone")
function(qym_unity target)
  cmake_parse_arguments(U "" "" "ALONE;WIN32" ${ARGN})
  if(NOT QYM_UNITY_BATCH GREATER 0)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  set(alone "")
  foreach(s IN LISTS U_ALONE)
    get_filename_component(abs ${s} ABSOLUTE)
    list(APPEND alone ${abs})
  endforeach()
  set(win32 "")
  foreach(s IN LISTS U_WIN32)
    get_filename_component(abs ${s} ABSOLUTE)
    list(APPEND win32 ${abs})
  endforeach()
  set(count 0)
  set(unit -1)
  set(win32_count 0)
  foreach(s IN LISTS sources)
    if(NOT s MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(abs ${s} ABSOLUTE)
    if(abs IN_LIST alone)
      continue()
    endif()
    if(abs IN_LIST win32)
      math(EXPR group "${win32_count} / ${QYM_UNITY_BATCH}")
      math(EXPR win32_count "${win32_count} + 1")
      set_source_files_properties(${s} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP w${group})
      continue()
    endif()
    math(EXPR unit "${count} / ${QYM_UNITY_BATCH}")
    math(EXPR count "${count} + 1")
    set_source_files_properties(${s} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${unit})
  endforeach()
  # The number of the last portable unit (-1: none).
  set_target_properties(${target} PROPERTIES QYM_LAST_UNIT ${unit})
endfunction()

# Gives a target's Win32 sources <windows.h> and the standard headers they
# use, precompiled once for all the libraries; the portable sources named
# after the target never see them.
function(qym_win32_headers target)
  if(NOT TARGET qym_win32_headers)
    set(empty ${CMAKE_BINARY_DIR}/win32_headers.cpp)
    # Written only when it changes, so that configuring again builds nothing.
    file(CONFIGURE OUTPUT ${empty} CONTENT "")
    add_library(qym_win32_headers OBJECT ${empty})
    target_precompile_headers(qym_win32_headers PRIVATE
      <windows.h> <algorithm> <functional> <memory> <string> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM qym_win32_headers)
  # The units qym_unity makes hold portable sources only.
  get_target_property(dir ${target} BINARY_DIR)
  get_target_property(last ${target} QYM_LAST_UNIT)
  set(units "")
  if(last GREATER_EQUAL 0)
    foreach(unit RANGE 0 ${last})
      list(APPEND units ${dir}/CMakeFiles/${target}.dir/Unity/unity_${unit}_cxx.cxx)
    endforeach()
  endif()
  set_source_files_properties(${ARGN} ${units} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(qym_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

function(qym_module name)
  cmake_parse_arguments(M "" "" "SOURCES;WIN32_SOURCES;PORTABLE_SOURCES;ALONE;DEPS;WIN32_DEPS" ${ARGN})
  set(srcs ${M_SOURCES})
  if(WIN32)
    list(APPEND srcs ${M_WIN32_SOURCES})
  else()
    list(APPEND srcs ${M_PORTABLE_SOURCES})
  endif()
  add_library(qym_${name} STATIC ${srcs})
  qym_unity(qym_${name} ALONE ${M_ALONE} WIN32 ${M_WIN32_SOURCES})
  if(WIN32 AND M_WIN32_SOURCES)
    qym_win32_headers(qym_${name} ${M_SOURCES})
  endif()
  qym_include_root(root ${name})
  target_include_directories(qym_${name} PUBLIC ${root})
  set(deps ${M_DEPS})
  if(WIN32)
    list(APPEND deps ${M_WIN32_DEPS})
  endif()
  foreach(dep IN LISTS deps)
    if(dep MATCHES "^qym_(.+)$")
      get_property(known GLOBAL PROPERTY QYM_LAYER_${CMAKE_MATCH_1} SET)
      if(known)
        qym_layer_allows(ok ${name} ${CMAKE_MATCH_1})
        if(NOT ok)
          message(FATAL_ERROR "qym_${name} may not link ${dep}: the layer table (cmake/QymLayers.cmake) "
                              "does not let ${name} see ${CMAKE_MATCH_1}")
        endif()
      endif()
    endif()
  endforeach()
  target_link_libraries(qym_${name} PUBLIC ${deps})
endfunction()

function(qym_include_root out module)
  get_property(folder GLOBAL PROPERTY QYM_LAYER_FOLDER_${module})
  if(NOT folder)
    message(FATAL_ERROR "the module ${module} has no row in the layer table (cmake/QymLayers.cmake)")
  endif()
  # A folder of the build tree holding a link to the module's folder, at the
  # place its includes name it ("store/items.h", "controls/unicode/...",
  # "support/temp_folder.h").
  string(REGEX REPLACE "^(src|tests)/" "" name ${folder})
  set(root ${CMAKE_BINARY_DIR}/include_roots/${module})
  if(NOT IS_SYMLINK ${root}/${name})
    get_filename_component(parent ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${QYM_ROOT}/${folder} ${root}/${name} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# The headers nearly every test source includes (the test framework and the
# standard library), precompiled once for all the native test executables:
# they take most of a test unit's compile time. The executables compile with
# the same flags as this target, which GCC needs to use its header. It also
# holds the guard linked into every test executable: each fails a run that
# leaves files where it was started.
function(qym_test_headers)
  if(TARGET qym_test_headers)
    return()
  endif()
  add_library(qym_test_headers OBJECT ${QYM_ROOT}/tests/support/working_folder_guard.cpp)
  qym_light_optimise(qym_test_headers)
  target_link_libraries(qym_test_headers PUBLIC GTest::gtest ${QYM_GTEST})
  target_precompile_headers(qym_test_headers PRIVATE
    <gtest/gtest.h> <algorithm> <filesystem> <fstream> <functional> <map> <memory> <set> <string> <vector>)
endfunction()

function(qym_test name)
  cmake_parse_arguments(T "" "SHARDS" "SOURCES;ALONE;DEPS" ${ARGN})
  if(WIN32 OR QYM_FUZZ)
    return()
  endif()
  qym_test_headers()
  add_executable(${name} ${T_SOURCES} ${T_ALONE})
  qym_light_optimise(${name})
  qym_unity(${name} ALONE ${T_ALONE})
  target_precompile_headers(${name} REUSE_FROM qym_test_headers)
  target_include_directories(${name} PRIVATE ${QYM_ROOT}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} qym_test_headers GTest::gtest_main ${QYM_GTEST})
  # One process per executable (or per shard): suites that build fixtures
  # once stay cheap, and the per-case results land in test-results/ for the
  # summary. Each works in an empty folder of its own, which it must leave
  # empty.
  if(NOT T_SHARDS GREATER 1)
    set(work ${CMAKE_BINARY_DIR}/test-work/${name})
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${name}
      COMMAND ${name} --gtest_color=no --gtest_brief=1
        --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}.xml
      WORKING_DIRECTORY ${work})
    return()
  endif()
  foreach(shard RANGE 1 ${T_SHARDS})
    math(EXPR index "${shard} - 1")
    set(work ${CMAKE_BINARY_DIR}/test-work/${name}.${shard})
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${name}.${shard}
      COMMAND ${name} --gtest_color=no --gtest_brief=1
        --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}.${shard}.xml
      WORKING_DIRECTORY ${work})
    # Started first: a long entry that starts last keeps one processor
    # busy after the others have finished.
    set_tests_properties(${name}.${shard} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}" COST 1000)
  endforeach()
endfunction()

function(qym_win32_test)
  cmake_parse_arguments(T "" "" "SOURCES;ALONE;DEPS;QUIET_SUITES" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  foreach(s IN LISTS T_SOURCES T_ALONE)
    get_filename_component(abs ${s} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY QYM_WIN32_TEST_SOURCES ${abs})
  endforeach()
  foreach(s IN LISTS T_ALONE)
    get_filename_component(abs ${s} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY QYM_WIN32_TEST_ALONE ${abs})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QYM_WIN32_TEST_DEPS ${T_DEPS})
  if(T_QUIET_SUITES)
    file(RELATIVE_PATH folder ${QYM_ROOT}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "." folder "${folder}")
    list(JOIN T_QUIET_SUITES "|" suites)
    set_property(GLOBAL APPEND PROPERTY QYM_WIN32_QUIET_SUITES "InOneProcess.${folder}=${suites}")
  endif()
endfunction()

function(qym_gallery)
  cmake_parse_arguments(G "" "" "SOURCES;ALONE;DEPS" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  foreach(s IN LISTS G_SOURCES G_ALONE)
    get_filename_component(abs ${s} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY QYM_GALLERY_SOURCES ${abs})
  endforeach()
  foreach(s IN LISTS G_ALONE)
    get_filename_component(abs ${s} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY QYM_GALLERY_ALONE ${abs})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QYM_GALLERY_DEPS ${G_DEPS})
endfunction()

function(qym_finish_gallery)
  get_property(srcs GLOBAL PROPERTY QYM_GALLERY_SOURCES)
  get_property(deps GLOBAL PROPERTY QYM_GALLERY_DEPS)
  get_property(alone GLOBAL PROPERTY QYM_GALLERY_ALONE)
  set(srcs ${QYM_ROOT}/tests/gallery/gallery_main.cpp ${srcs})
  list(REMOVE_DUPLICATES srcs)
  add_executable(qym_gallery ${srcs})
  qym_unity(qym_gallery ALONE ${alone} WIN32 ${srcs})
  qym_light_optimise(qym_gallery)
  target_precompile_headers(qym_gallery PRIVATE
    <windows.h> <commctrl.h> <algorithm> <functional> <memory> <string> <vector>)
  set_target_properties(qym_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_include_directories(qym_gallery PRIVATE ${QYM_ROOT}/tests ${QYM_ROOT}/tests/gallery)
  target_link_libraries(qym_gallery PRIVATE ${deps} qym_unicode ZLIB::ZLIB JPEG::JPEG user32 gdi32)
  target_link_options(qym_gallery PRIVATE -municode)
  qym_program_manifest(qym_gallery)
endfunction()

function(qym_win32_long_test name filter timeout)
  if(NOT WIN32)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY QYM_WIN32_LONG_TESTS "${name}|${filter}|${timeout}")
endfunction()

function(qym_finish_win32_tests)
  if(NOT WIN32)
    return()
  endif()
  qym_finish_gallery()
  get_property(srcs GLOBAL PROPERTY QYM_WIN32_TEST_SOURCES)
  get_property(deps GLOBAL PROPERTY QYM_WIN32_TEST_DEPS)
  if(NOT srcs)
    return()
  endif()
  # (No working-folder guard here: the Windows tests run side by side in one
  # working folder, where one test's file would be blamed on its neighbour.)
  get_property(alone_sources GLOBAL PROPERTY QYM_WIN32_TEST_ALONE)
  list(APPEND srcs ${QYM_ROOT}/tests/support/win32/win32_main.cpp)
  list(REMOVE_DUPLICATES srcs)
  add_executable(qym_win32_tests ${srcs})
  qym_unity(qym_win32_tests ALONE ${alone_sources} WIN32 ${srcs})
  qym_light_optimise(qym_win32_tests)
  # The headers nearly every one of its sources includes, compiled once.
  target_precompile_headers(qym_win32_tests PRIVATE
    <windows.h> <commctrl.h> <gtest/gtest.h> <algorithm> <filesystem> <functional> <memory> <string> <vector>)
  set_target_properties(qym_win32_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_include_directories(qym_win32_tests PRIVATE ${QYM_ROOT}/tests)
  target_link_libraries(qym_win32_tests PRIVATE ${deps} qym_test_support gtest shell32 ole32 user32 gdi32)
  # The tests run with the program's own manifest.
  qym_program_manifest(qym_win32_tests)
  # The tests start the program and load the libraries beside themselves,
  # and the helper programs that test folders add to QYM_WIN32_TEST_HELPERS:
  # they are made before the tests are linked. (Not a dependency of the
  # targets: that would hold back every unit of the tests until the program
  # and the gallery were linked, and leave a processor of a small machine
  # idle meanwhile.)
  get_property(helpers GLOBAL PROPERTY QYM_WIN32_TEST_HELPERS)
  foreach(program IN ITEMS quillorymatic qymkey raveduz qym_gallery LISTS helpers)
    set_property(TARGET qym_win32_tests APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${program}>)
  endforeach()
  # Wine runs the tests in the X display and Wine prefix ctest gives them
  # (scripts/wine-in-display.sh). Wine need not be installed yet when the
  # tree is made: scripts/test.sh installs it beside the build.
  if(CMAKE_CROSSCOMPILING)
    set_target_properties(qym_win32_tests PROPERTIES CROSSCOMPILING_EMULATOR ${QYM_ROOT}/scripts/wine-in-display.sh)
  endif()
  # Every test takes one X display of the run for itself (the ctest resource
  # "display"): it takes the keyboard focus, the clipboard and the Wine
  # prefix's settings. scripts/with-wine.sh --displays K makes K displays,
  # so that K tests run at once, each alone on its own; otherwise the run
  # has one display and the tests take their turns on it.
  # Suites named Bench* measure speed: bench/ scripts run them, ctest does not.
  # Suites named Long* run as entries of their own (qym_win32_long_test).
  # Each test of a suite named OwnNetwork* runs in a network of its own,
  # with a wineserver of its own inside it (wine-in-display.sh hands it to
  # scripts/in-own-network.sh).
  # Starting Wine and the big test executable costs more than most test
  # cases' own work: the quiet suites (qym_win32_test QUIET_SUITES) share
  # one process per test folder. Such an entry writes each case's result to
  # test-results/<entry>.xml, where scripts/test.sh counts the cases and
  # scripts/skipped.py finds the skipped ones, and prints only the cases
  # that failed, by name.
  get_property(quiet GLOBAL PROPERTY QYM_WIN32_QUIET_SUITES)
  set(alone "-Bench*.*:Long*.*:*/Long*.*")
  qym_win32_test_durations(seconds)
  foreach(entry IN LISTS quiet)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
    set(name ${CMAKE_MATCH_1})
    string(REPLACE "|" ".*:" filter "${CMAKE_MATCH_2}.*")
    string(APPEND alone ":${filter}")
    string(REPLACE "." "-" xml "${name}")
    add_test(NAME ${name} COMMAND qym_win32_tests --gtest_filter=${filter} --gtest_also_run_disabled_tests
      --gtest_brief=1 --gtest_output=xml:test-results/${xml}.xml)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS display:1 TIMEOUT 600)
    if(DEFINED seconds_${name})
      set_tests_properties(${name} PROPERTIES COST ${seconds_${name}})
    endif()
  endforeach()
  gtest_discover_tests(qym_win32_tests DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60 TEST_FILTER "${alone}"
    PROPERTIES RESOURCE_GROUPS display:1 TIMEOUT 120)
  get_property(long GLOBAL PROPERTY QYM_WIN32_LONG_TESTS)
  foreach(entry IN LISTS long)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 filter)
    list(GET parts 2 timeout)
    add_test(NAME ${name} COMMAND qym_win32_tests --gtest_filter=${filter} --gtest_brief=0)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS display:1 TIMEOUT ${timeout})
    if(DEFINED seconds_${name})
      set_tests_properties(${name} PROPERTIES COST ${seconds_${name}})
    endif()
  endforeach()
  # Read by ctest once the discovered tests are known: which displays the
  # run has, and the known durations of the discovered tests, so that the
  # long ones start first and the displays end together.
  set(one ${CMAKE_BINARY_DIR}/one-display.json)
  file(WRITE ${one} "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"display\": [{\"id\": \"0\", \"slots\": 1}]}]}\n")
  string(CONCAT plan "if(DEFINED ENV{QYM_WINE_DISPLAYS} AND EXISTS \"\$ENV{QYM_WINE_DISPLAYS}/displays.json\")\n"
           "  set(CTEST_RESOURCE_SPEC_FILE \"\$ENV{QYM_WINE_DISPLAYS}/displays.json\")\n"
           "else()\n  set(CTEST_RESOURCE_SPEC_FILE \"${one}\")\nendif()\n")
  foreach(name IN LISTS seconds)
    string(APPEND plan "set_tests_properties([==[${name}]==] PROPERTIES COST ${seconds_${name}})\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/win32_test_plan.cmake "${plan}")
  # After the discovered tests: properties of tests not yet added are lost.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/win32_test_plan.cmake)
endfunction()

# The seconds the slow Windows tests took (tests/win32_durations.txt): sets
# <out> to their names and seconds_<name> to each one's seconds.
function(qym_win32_test_durations out)
  set(file ${QYM_ROOT}/tests/win32_durations.txt)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines REGEX "^[0-9]")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9.]+)[ \t]+(.+)$")
      list(APPEND names "${CMAKE_MATCH_2}")
      set(seconds_${CMAKE_MATCH_2} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(qym_bench)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  if(WIN32 OR QYM_FUZZ OR NOT QYM_BENCH)
    return()
  endif()
  foreach(s IN LISTS B_SOURCES)
    get_filename_component(abs ${s} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY QYM_BENCH_SOURCES ${abs})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QYM_BENCH_DEPS ${B_DEPS})
endfunction()

function(qym_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS;CORPUS" ${ARGN})
  if(WIN32)
    return()
  endif()
  get_filename_component(corpus ${F_CORPUS} ABSOLUTE)
  if(QYM_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY QYM_FUZZ_TARGETS "fuzz_${name}|${corpus}")
  else()
    # The replaying main, compiled once for all the fuzz targets: each of
    # its copies cost as much as the target's own source.
    if(NOT TARGET qym_fuzz_replay_main)
      add_library(qym_fuzz_replay_main OBJECT ${QYM_ROOT}/fuzz/replay_main.cpp)
      qym_light_optimise(qym_fuzz_replay_main)
    endif()
    add_executable(fuzz_replay_${name} ${F_SOURCES})
    qym_light_optimise(fuzz_replay_${name})
    target_link_libraries(fuzz_replay_${name} PRIVATE ${F_DEPS} qym_fuzz_replay_main)
    add_test(NAME fuzz_replay.${name} COMMAND fuzz_replay_${name} ${corpus})
  endif()
endfunction()

# Writes a version resource for a Win32 binary and returns its path.
function(qym_version_resource out filename description filetype)
  set(QYM_FILENAME ${filename})
  set(QYM_DESCRIPTION ${description})
  set(QYM_FILETYPE ${filetype})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${filename}.version.rc)
  configure_file(${QYM_ROOT}/cmake/templates/version.rc.in ${rc} @ONLY)
  set(${out} ${rc} PARENT_SCOPE)
endfunction()

# Gives a program the manifest of the window layer: common controls 6
# (visual styles) and per-monitor dpi awareness; the layer's resources
# (the picture dialogs' template and glyph); and the program's icon
# "MAINICON" (drawn by scripts/draw-icon.sh), which every window class of
# the layer shows.
function(qym_program_manifest target)
  if(NOT WIN32)
    return()
  endif()
  set(res ${QYM_ROOT}/src/controls/unicode/res)
  set(rc ${CMAKE_BINARY_DIR}/program_manifest.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT
    "MAINICON ICON \"${res}/quillorymatic.ico\"\n1 24 \"${res}/program.manifest\"\n#include \"${res}/layer_resources.rc\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS
    "${res}/program.manifest;${res}/layer_resources.rc;${res}/quillorymatic.ico")
  target_sources(${target} PRIVATE ${rc})
endfunction()
