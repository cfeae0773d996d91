# Script mode: lists the suites of the test program EXE and writes OUT, the add_test lines
# that run each suite in a process of its own (see TestSuites.cmake).
execute_process(COMMAND ${EXE} --gtest_list_tests
  WORKING_DIRECTORY ${WORKDIR}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result})")
endif()
string(REPLACE "\n" ";" lines "${listing}")
# The costs file: "<suite> <seconds>" a line, '#' starts a comment.
set(costs "")
if(COSTS AND EXISTS "${COSTS}")
  file(STRINGS "${COSTS}" costs REGEX "^[^#]")
endif()
set(content "")
foreach(line IN LISTS lines)
  # Suite lines start at the left margin and end in a dot, perhaps followed by a comment.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    set(labels "")
    if(ALL_SDL OR suite MATCHES "Sdl$")
      set(labels " LABELS sdl")
      if(SDL_LIBRARY_DIR)
        string(APPEND labels " ENVIRONMENT_MODIFICATION [=[LD_LIBRARY_PATH=path_list_prepend:${SDL_LIBRARY_DIR}]=]")
      endif()
    endif()
    set(cost "")
    foreach(entry IN LISTS costs)
      if(entry MATCHES "^${suite}[ \t]+([0-9.]+)")
        set(cost " COST ${CMAKE_MATCH_1}")
        break()
      endif()
    endforeach()
    string(APPEND content
      "add_test([=[${suite}]=] \"${EXE}\" [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY \"${WORKDIR}\""
      " SKIP_RETURN_CODE 77 ENVIRONMENT [=[${ENVIRONMENT}]=]${labels}${cost})\n")
  endif()
endforeach()
file(WRITE ${OUT} "${content}")
