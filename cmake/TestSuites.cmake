# One CTest test a GoogleTest suite: after each build of a test program, its suites are listed
# and written as add_test lines that run the program filtered to that suite. Starting a
# sanitizer build's test program costs far more than most tests, so one process a suite keeps
# the run short while a failing suite still shows alone.
#
# qel_test_suites(<target> <environment> <all_sdl>): <all_sdl> TRUE labels every suite "sdl";
# otherwise only suites whose name ends in "Sdl" get the label.
#
# tests/SuiteCosts.txt gives the long suites their seconds in the sanitizer build (CTest's COST),
# so that a fresh build's first run starts them first and every core stays busy to the end.
# QEL_TEST_SDL3_LIBRARY_DIR, when set, is put first on the library path of the "sdl" suites only
# (scripts/test sets it to the SDL3 it built), so that the others still run without SDL3.
set(QEL_TEST_SDL3_LIBRARY_DIR "" CACHE PATH "Folder of the libSDL3.so.0 for the real-device tests")
set(QEL_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake)
set(QEL_SUITE_COSTS ${CMAKE_SOURCE_DIR}/tests/SuiteCosts.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QEL_SUITE_COSTS})

function(qel_test_suites target environment all_sdl)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DOUT=${list_file}
      -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR} "-DENVIRONMENT=${environment}" -DALL_SDL=${all_sdl}
      -DCOSTS=${QEL_SUITE_COSTS} -DSDL_LIBRARY_DIR=${QEL_TEST_SDL3_LIBRARY_DIR}
      -P ${QEL_TEST_SUITES_SCRIPT}
    BYPRODUCTS ${list_file}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
