if(QEL_SANITIZE)
  set(qel_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${qel_san})
  add_link_options(${qel_san})
  # Line tables only: the sanitizers' reports still name file and line of every frame, while the
  # objects and links shrink to a fraction of full debug information.
  add_compile_options(-g1)
  # Position-dependent programs: the checks' data holds millions of pointers, which a
  # position-independent program has the loader relocate at every start (seconds for the game
  # tests, started once a suite); linked at fixed addresses they cost nothing at start.
  add_link_options(-no-pie)
endif()
if(QEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
