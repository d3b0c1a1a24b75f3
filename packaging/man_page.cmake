# pmd_man_page(TARGET SUMMARY [INCLUDE]): TARGET.1.gz, made from the program's --help and --version
# by help2man, so the page says what the program says, with the sections of INCLUDE (help2man's
# [SECTION] format: FILES, ENVIRONMENT, EXAMPLES) after them. A build without help2man, or whose
# programs run only on the target, goes without.
find_program(PMD_HELP2MAN help2man)
if(CMAKE_CROSSCOMPILING)
  message(STATUS "man pages: not made, the cross-built programs do not run at build time")
elseif(NOT PMD_HELP2MAN)
  message(STATUS "man pages: not made, help2man is missing (scripts/setup installs it)")
else()
  set_property(GLOBAL PROPERTY PMD_MAN_PAGES ON)
endif()

function(pmd_man_page target summary)
  if(CMAKE_CROSSCOMPILING OR NOT PMD_HELP2MAN)
    return()
  endif()
  set(include)
  if(ARGC GREATER 2)
    set(include --include ${ARGV2})
  endif()
  add_custom_command(OUTPUT ${target}.1
    COMMAND ${PMD_HELP2MAN} --no-info --section 1 --output ${target}.1 --name ${summary}
            ${include} $<TARGET_FILE:${target}>
    DEPENDS ${target} ${ARGV2}
    COMMENT "Generating ${target}.1 with help2man"
    VERBATIM)
  pmd_compressed_doc(${CMAKE_CURRENT_BINARY_DIR}/${target}.1 ${target}.1.gz ${PMD_INSTALL_MANDIR}/man1)
endfunction()
