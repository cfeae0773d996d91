# GLSL sources in shaders/ (NAME.vert, NAME.frag) compile to SPIR-V at build time and are
# embedded as "shaders/NAME.vs.spv" and "shaders/NAME.ps.spv".
find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)

function(qel_compile_shaders)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shaders/*.vert ${CMAKE_SOURCE_DIR}/shaders/*.frag)
  set(outputs "")
  foreach(src IN LISTS sources)
    get_filename_component(program ${src} NAME_WE)
    get_filename_component(ext ${src} LAST_EXT)
    if(ext STREQUAL ".vert")
      set(stage vert)
      set(suffix vs)
      set(entry vs_main)
    else()
      set(stage frag)
      set(suffix ps)
      set(entry ps_main)
    endif()
    set(out ${CMAKE_BINARY_DIR}/shaders/${program}.${suffix}.spv)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/shaders
      COMMAND ${GLSLANG_VALIDATOR} -V -S ${stage} -e ${entry} --source-entrypoint main --quiet -I${CMAKE_SOURCE_DIR}/shaders -o ${out} ${src}
      DEPENDS ${src}
      COMMENT "Compiling shader ${program}.${suffix}")
    list(APPEND outputs ${out})
    qel_add_resource("shaders/${program}.${suffix}.spv" ${out})
  endforeach()
  add_custom_target(qel_shaders DEPENDS ${outputs})
endfunction()
