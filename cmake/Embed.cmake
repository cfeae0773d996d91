# Resources embedded in the executable: every file registered with qel_add_resource is
# compiled into one generated table that engine/core/Resources.h looks up by name.
set_property(GLOBAL PROPERTY QEL_RESOURCE_NAMES "")
set_property(GLOBAL PROPERTY QEL_RESOURCE_FILES "")

function(qel_add_resource name file)
  set_property(GLOBAL APPEND PROPERTY QEL_RESOURCE_NAMES "${name}")
  set_property(GLOBAL APPEND PROPERTY QEL_RESOURCE_FILES "${file}")
endfunction()

# Call once, after every resource is registered: adds the generated table to the target.
function(qel_embed_resources target)
  get_property(names GLOBAL PROPERTY QEL_RESOURCE_NAMES)
  get_property(files GLOBAL PROPERTY QEL_RESOURCE_FILES)
  set(out ${CMAKE_BINARY_DIR}/generated/EmbeddedResources.cpp)
  set(list_file ${CMAKE_BINARY_DIR}/generated/resources.list)
  set(lines "")
  foreach(n f IN ZIP_LISTS names files)
    string(APPEND lines "${n}|${f}\n")
  endforeach()
  file(WRITE ${list_file}.in "${lines}")
  file(COPY_FILE ${list_file}.in ${list_file} ONLY_IF_DIFFERENT)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DOUT=${out} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedGenerate.cmake
    DEPENDS ${files} ${list_file} ${CMAKE_SOURCE_DIR}/cmake/EmbedGenerate.cmake
    COMMENT "Embedding resources")
  target_sources(${target} PRIVATE ${out})
endfunction()
