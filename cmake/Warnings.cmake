function(qel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # GCC 12's -Wrestrict misreads libstdc++'s own string concatenation once it is inlined in an
  # optimised build (overlaps "up to 9223372036854775813 bytes" in char_traits::copy, at every
  # a + "..." + b); GCC 13 no longer does. Off there only, on everywhere else.
  target_compile_options(${target} PRIVATE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)
endfunction()
