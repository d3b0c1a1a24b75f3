# pmd-board.1, made from the board's --help and --version by help2man, so the page says what the
# board says. A build without help2man, or whose board runs only on the target, goes without.
find_program(PMD_HELP2MAN help2man)
if(CMAKE_CROSSCOMPILING)
  message(STATUS "pmd-board.1: not made, the cross-built board does not run at build time")
elseif(NOT PMD_HELP2MAN)
  message(STATUS "pmd-board.1: not made, help2man is missing (scripts/setup installs it)")
else()
  add_custom_command(OUTPUT pmd-board.1
    COMMAND ${PMD_HELP2MAN} --no-info --section 1 --output pmd-board.1
            --name "boot the virtual GPON ONT board and run commands on its PMD driver"
            $<TARGET_FILE:pmd-board>
    DEPENDS pmd-board
    COMMENT "Generating pmd-board.1 with help2man"
    VERBATIM)
  add_custom_target(pmd_man_page ALL DEPENDS pmd-board.1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pmd-board.1 DESTINATION ${PMD_INSTALL_MANDIR}/man1)
endif()
