# The layers of src/layers.txt: which folders each library may use.
#
# MARLINTH_FOLDERS: the folders in the table's order, lowest first.
# MARLINTH_MAY_USE_<folder>: every folder the folder's code may include,
# its rows followed down to base.

file(STRINGS ${CMAKE_SOURCE_DIR}/src/layers.txt marlinth_layer_lines REGEX "^[^#]")
set(MARLINTH_FOLDERS)
foreach(line IN LISTS marlinth_layer_lines)
  string(STRIP "${line}" line)
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(POP_FRONT words folder)
  set(may_use)
  foreach(below IN LISTS words)
    if(NOT below IN_LIST MARLINTH_FOLDERS)
      message(FATAL_ERROR "src/layers.txt: ${folder} names ${below}, which is not on a line above it")
    endif()
    list(APPEND may_use ${below} ${MARLINTH_MAY_USE_${below}})
  endforeach()
  list(REMOVE_DUPLICATES may_use)
  set(MARLINTH_MAY_USE_${folder} ${may_use})
  list(APPEND MARLINTH_FOLDERS ${folder})
endforeach()

# Records TARGET, built from the calling folder of src/, and the libraries it
# links, for marlinth_check_layers.
function(marlinth_layer_member target deps)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^\\.\\.")  # tests, benchmarks and fuzz targets may use anything
    return()
  endif()
  if(NOT folder IN_LIST MARLINTH_FOLDERS)
    message(FATAL_ERROR "src/${folder} is not in src/layers.txt: add its line there")
  endif()
  set_property(TARGET ${target} PROPERTY MARLINTH_FOLDER ${folder})
  set_property(TARGET ${target} PROPERTY MARLINTH_LINKS ${deps})
  set_property(GLOBAL APPEND PROPERTY MARLINTH_LAYER_MEMBERS ${target})
endfunction()

# Stops the configuration when a library or program of src/ links a library
# its folder may not use. Called once every folder has been added.
function(marlinth_check_layers)
  get_property(members GLOBAL PROPERTY MARLINTH_LAYER_MEMBERS)
  foreach(target IN LISTS members)
    get_target_property(folder ${target} MARLINTH_FOLDER)
    get_target_property(links ${target} MARLINTH_LINKS)
    foreach(link IN LISTS links)
      if(NOT TARGET ${link})
        continue()
      endif()
      get_target_property(real ${link} ALIASED_TARGET)
      if(NOT real)
        set(real ${link})
      endif()
      get_target_property(used ${real} MARLINTH_FOLDER)
      if(used AND NOT used STREQUAL folder AND NOT used IN_LIST MARLINTH_MAY_USE_${folder})
        message(FATAL_ERROR "${target} (src/${folder}) links ${link} (src/${used}), "
                            "which src/layers.txt does not let ${folder} use")
      endif()
    endforeach()
  endforeach()
endfunction()
