# pmd-board.1 and pmdctl.1, made from each tool's --help and --version by help2man, so the page
# says what the tool says. A build without help2man, or whose tools run only on the target, goes
# without.
find_program(PMD_HELP2MAN help2man)
if(CMAKE_CROSSCOMPILING)
  message(STATUS "pmd-board.1, pmdctl.1: not made, the cross-built tools do not run at build time")
elseif(NOT PMD_HELP2MAN)
  message(STATUS "pmd-board.1, pmdctl.1: not made, help2man is missing (scripts/setup installs it)")
else()
  function(pmd_man_page tool name)
    add_custom_command(OUTPUT ${tool}.1
      COMMAND ${PMD_HELP2MAN} --no-info --section 1 --output ${tool}.1 --name ${name} $<TARGET_FILE:${tool}>
      DEPENDS ${tool}
      COMMENT "Generating ${tool}.1 with help2man"
      VERBATIM)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${tool}.1 DESTINATION ${PMD_INSTALL_MANDIR}/man1)
  endfunction()
  pmd_man_page(pmd-board "boot the virtual GPON ONT board and run commands on its PMD driver")
  pmd_man_page(pmdctl "run the PMD driver's commands on its control device laser_dev")
  add_custom_target(pmd_man_page ALL DEPENDS pmd-board.1 pmdctl.1)
endif()
