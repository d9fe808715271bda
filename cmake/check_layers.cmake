# The ctest `layers`: every include of the tree read against the layer table
# (cmake/QymLayers.cmake). Fails on
#   - an include in the program (src/, hook/, lang/) of a module its own
#     module may not see: one of a higher layer, of its own layer but not
#     named, or an edge folder;
#   - a file of src/ in a folder the table does not place;
#   - <windows.h> or another header of the Windows SDK outside the Win32
#     folders (any win32/ folder, the folders marked WIN32 in the table and
#     the Win32 folders of tests and benchmarks below), in the program and
#     in its tests, benchmarks and fuzz targets alike;
#   - an include in tests/, bench/ or fuzz/ of a file of another test
#     folder: test folders reach each other only through tests/support
#     (the gallery pages of every folder include the gallery's page header,
#     tests/gallery/gallery.h, too). A module's test folder mirrors its
#     folder (tests/store for src/store, tests/controls/tree for
#     src/controls/tree); bench/ and fuzz/ count as one folder each.
#
#   cmake -DQYM_ROOT=<top folder> -P cmake/check_layers.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/QymLayers.cmake)
get_filename_component(root "${QYM_ROOT}" REALPATH)

set(sdkHeaders windows winuser wingdi winbase winreg winnls winver commctrl commdlg shlobj shellapi
  shlwapi shobjidl knownfolders ole2 oleacc oleauto objbase objidl unknwn propidl servprov mmsystem
  uxtheme dwmapi richedit psapi tlhelp32 dbghelp winsock2 ws2tcpip wininet winhttp lm imm wtsapi32
  winternl initguid)

file(GLOB_RECURSE files RELATIVE ${root} LIST_DIRECTORIES false
  ${root}/src/* ${root}/hook/* ${root}/lang/* ${root}/tests/* ${root}/bench/* ${root}/fuzz/*)
list(FILTER files INCLUDE REGEX "\\.(h|hpp|c|cpp|inc)$")
# Tests, benchmarks and fuzz targets may include any layer; only the
# Windows SDK is kept to their Win32 folders.
set(win32Outside tests/gallery bench/wine)

set(testSupport tests/support)
set(testShared tests/gallery/gallery.h)

# The test folder of a file outside the program: tests/ mirrors the folder
# of the module the file tests (tests/controls/tree for src/controls/tree);
# else the folder right below tests/ (tests/gallery, tests/hook), or
# tests, bench or fuzz itself.
function(qym_test_folder_of out path)
  get_filename_component(dir ${path} DIRECTORY)
  string(REGEX REPLACE "^tests/" "src/" mirrored "${dir}")
  qym_layer_module_of(module ${mirrored})
  if(module AND NOT mirrored STREQUAL dir)
    get_property(folder GLOBAL PROPERTY QYM_LAYER_FOLDER_${module})
    string(REGEX REPLACE "^src/" "tests/" folder "${folder}")
  else()
    string(REGEX MATCH "^[^/]+(/[^/]+)?" folder "${dir}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

set(faults "")
set(checked 0)
foreach(path IN LISTS files)
  get_filename_component(dir ${path} DIRECTORY)
  # The module of a folder is looked up once.
  string(MAKE_C_IDENTIFIER "${dir}" key)
  if(NOT DEFINED module_${key})
    qym_layer_module_of(module_${key} ${dir})
  endif()
  set(module ${module_${key}})
  set(outside FALSE)
  if(NOT path MATCHES "^(src|hook|lang)/")
    set(outside TRUE)
    set(module "")
  endif()
  if(NOT module AND NOT outside)
    list(APPEND faults "${path}: its folder is in no layer (give it a row in cmake/QymLayers.cmake)")
    continue()
  endif()
  set(win32 FALSE)
  if(path MATCHES "(^|/)win32/")
    set(win32 TRUE)
  elseif(outside)
    foreach(folder IN LISTS win32Outside)
      string(FIND "${path}" "${folder}/" at)
      if(at EQUAL 0)
        set(win32 TRUE)
      endif()
    endforeach()
  else()
    get_property(win32 GLOBAL PROPERTY QYM_LAYER_WIN32_${module})
  endif()

  file(STRINGS ${root}/${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    math(EXPR checked "${checked} + 1")
    if(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(system ${CMAKE_MATCH_1})
      string(TOLOWER "${system}" header)
      string(REGEX REPLACE "\\.h$" "" header "${header}")
      if(NOT win32 AND header IN_LIST sdkHeaders)
        list(APPEND faults "${path}: includes <${system}> outside the Win32 folders")
      endif()
      continue()
    endif()
    if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    # As the compiler looks: beside the file first, then from the include
    # root (tests/ outside the program, src/ in it).
    set(includeRoot src)
    if(outside)
      set(includeRoot tests)
    endif()
    if(EXISTS ${root}/${dir}/${name})
      cmake_path(SET target NORMALIZE "${dir}/${name}")
    elseif(EXISTS ${root}/${includeRoot}/${name})
      set(target ${includeRoot}/${name})
    else()
      continue()
    endif()
    if(outside)
      if(NOT target MATCHES "^tests/" OR target MATCHES "^${testSupport}/" OR target IN_LIST testShared)
        continue()
      endif()
      qym_test_folder_of(from ${path})
      qym_test_folder_of(to ${target})
      if(NOT from STREQUAL to)
        list(APPEND faults
          "${path}: includes \"${name}\", a file of ${to}: test folders reach each other only through ${testSupport}")
      endif()
      continue()
    endif()
    get_filename_component(targetDir ${target} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${targetDir}" targetKey)
    if(NOT DEFINED module_${targetKey})
      qym_layer_module_of(module_${targetKey} ${targetDir})
    endif()
    set(to ${module_${targetKey}})
    if(NOT to)
      list(APPEND faults "${path}: includes \"${name}\", which lies outside every module")
      continue()
    endif()
    qym_layer_allows(ok ${module} ${to})
    if(NOT ok)
      get_property(fromLayer GLOBAL PROPERTY QYM_LAYER_${module})
      get_property(toLayer GLOBAL PROPERTY QYM_LAYER_${to})
      list(APPEND faults
        "${path}: includes \"${name}\": ${module} (layer ${fromLayer}) may not see ${to} (layer ${toLayer})")
    endif()
  endforeach()
endforeach()

list(LENGTH files fileCount)
list(LENGTH faults faultCount)
if(faultCount GREATER 0)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${faultCount} include(s) against the layers (cmake/QymLayers.cmake):\n  ${text}")
endif()
message(STATUS "layers: ${checked} includes of ${fileCount} files go the right way")
