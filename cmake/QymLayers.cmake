# The layers of the program, lowest first (docs/ORGANIZATION.md draws them).
#
#   qym_layer(<layer> <module> <folder> [SEES <module>...] [WIN32])
#
# A module sees the modules of every lower layer, and of its own layer only
# those it names after SEES. An edge folder (the hook and language
# libraries, layer "edge") sees only what it names. WIN32 marks a folder
# that is Win32 throughout; elsewhere only the `win32/` folders are.
#
# The table is kept twice over: a module's include root holds its own folder
# alone and reaches its dependents through the link, and qym_module refuses
# a link the table does not allow, so that the compiler finds no header of
# a layer above; and the ctest `layers` (cmake/check_layers.cmake) reads
# every include of the tree against the table and finds <windows.h> outside
# the Win32 folders. A new module folder gets its row here.

function(qym_layer layer module folder)
  cmake_parse_arguments(L "WIN32" "" "SEES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QYM_LAYER_MODULES ${module})
  set_property(GLOBAL PROPERTY QYM_LAYER_${module} ${layer})
  set_property(GLOBAL PROPERTY QYM_LAYER_FOLDER_${module} ${folder})
  set_property(GLOBAL PROPERTY QYM_LAYER_SEES_${module} "${L_SEES}")
  set_property(GLOBAL PROPERTY QYM_LAYER_WIN32_${module} ${L_WIN32})
endfunction()

# Whether module `from` may see module `to`.
function(qym_layer_allows out from to)
  get_property(a GLOBAL PROPERTY QYM_LAYER_${from})
  get_property(b GLOBAL PROPERTY QYM_LAYER_${to})
  get_property(sees GLOBAL PROPERTY QYM_LAYER_SEES_${from})
  set(ok FALSE)
  if(from STREQUAL to OR to IN_LIST sees)
    set(ok TRUE)
  elseif(NOT a STREQUAL "edge" AND NOT b STREQUAL "edge" AND b LESS a)
    set(ok TRUE)
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

# The module whose folder holds `path` (relative to the top folder); empty
# when none does.
function(qym_layer_module_of out path)
  get_property(modules GLOBAL PROPERTY QYM_LAYER_MODULES)
  set(best "")
  set(bestLength 0)
  foreach(m IN LISTS modules)
    get_property(folder GLOBAL PROPERTY QYM_LAYER_FOLDER_${m})
    string(LENGTH "${folder}" n)
    string(FIND "${path}/" "${folder}/" at)
    if(at EQUAL 0 AND n GREATER bestLength)
      set(best ${m})
      set(bestLength ${n})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

#           layer module   folder                [same-layer modules it sees]
qym_layer(0 base     src/base)
qym_layer(1 services src/services)
qym_layer(2 zip      src/zip)
qym_layer(2 imaging  src/imaging)
qym_layer(2 unicode  src/controls/unicode  SEES imaging WIN32)
qym_layer(2 tree     src/controls/tree     SEES unicode dragdrop)
qym_layer(2 popup    src/controls/popup    SEES unicode dragdrop)
qym_layer(2 dragdrop src/controls/dragdrop SEES unicode WIN32)
qym_layer(3 store    src/store)
qym_layer(4 macros   src/macros)
qym_layer(4 learn    src/learn)
qym_layer(5 app      src/app      SEES editor mapi)
qym_layer(5 settings src/settings)
qym_layer(5 editor   src/editor)
qym_layer(5 mapi     src/mapi)
# What tests, benchmarks and fuzz targets share: sees the whole program.
qym_layer(6 test_support tests/support)
qym_layer(edge hook  hook SEES services WIN32)
qym_layer(edge lang  lang WIN32)
