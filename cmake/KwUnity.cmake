# Batched ("unity") compilation of a layer library: its sources are compiled in batches, each a
# generated file that includes a few of them, so the headers they share are parsed once per
# batch. The generated files name the sources relative to the source root, found through the
# layer's include root, so they read the same in every checkout and the compiler cache reuses
# a build made in another folder (CMake's own unity files hold absolute paths). A source that
# must build alone carries the SKIP_UNITY_BUILD_INCLUSION property.
#
# kw_unity_sources(<out-var> <name> <sources...>) sets out-var to the sources to compile.
function(kw_unity_sources out name)
  if(NOT KW_UNITY_BUILD)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(_alone)
  set(_batched)
  foreach(src ${ARGN})
    get_source_file_property(_skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(_skip OR NOT src MATCHES "\\.cpp$")
      list(APPEND _alone ${src})
    else()
      list(APPEND _batched ${src})
    endif()
  endforeach()
  list(SORT _batched)
  set(_result ${_alone})
  set(_index 0)
  set(_count 0)
  set(_content "")
  list(LENGTH _batched _total)
  set(_seen 0)
  foreach(src ${_batched})
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${src})
    string(APPEND _content "#include \"${_rel}\"\n")
    math(EXPR _count "${_count} + 1")
    math(EXPR _seen "${_seen} + 1")
    if(_count EQUAL KW_UNITY_BATCH_SIZE OR _seen EQUAL _total)
      set(_file ${CMAKE_BINARY_DIR}/unity/${name}_${_index}.cpp)
      # Rewritten only when its list changes, so a configure run rebuilds nothing else.
      file(CONFIGURE OUTPUT ${_file} CONTENT "// Generated: a batch of ${name}'s sources.\n${_content}")
      list(APPEND _result ${_file})
      math(EXPR _index "${_index} + 1")
      set(_count 0)
      set(_content "")
    endif()
  endforeach()
  set(${out} ${_result} PARENT_SCOPE)
endfunction()
