# The Debian packages, made from the install by `cpack` in the build directory: pmd-board (the
# install's default component, board: cmake/install_layout.cmake) and the DKMS packages of the
# kernel modules' sources (dkms/dkms_package.cmake), each an install component of its own.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
get_property(pmd_dkms_components GLOBAL PROPERTY PMD_PACKAGE_COMPONENTS)
set(CPACK_COMPONENTS_ALL ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME} ${pmd_dkms_components})
set(CPACK_PACKAGE_NAME pmd-board)
set(CPACK_DEBIAN_BOARD_PACKAGE_NAME pmd-board)
set(CPACK_DEBIAN_BOARD_DESCRIPTION
  "virtual GPON ONT board running the PMD driver\n"
  "pmd-board builds a virtual ONT board on a development host, loads the PMD\n"
  "driver (for the chip that drives the optical module's laser) into it and runs\n"
  "commands on its control device laser_dev. pmdctl runs the same commands on\n"
  "a real laser_dev of a board running the driver. The package also holds the\n"
  "driver's ioctl header <pmd/pmd_ioctl.h> with its pkg-config and CMake package\n"
  "files.")
# The lines are one list joined: a ';' in them would part the list there and be lost.
string(JOIN "" CPACK_DEBIAN_BOARD_DESCRIPTION ${CPACK_DEBIAN_BOARD_DESCRIPTION})
set(PMD_PACKAGE_CONTACT "PMD driver maintainers <maintainers@pmd-driver.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${PMD_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_BOARD_PACKAGE_SECTION devel)
# dpkg-shlibdeps states what the binaries need of the C and C++ run time; the board's own
# libraries are in the package, found through the board's RUNPATH.
set(CPACK_DEBIAN_BOARD_PACKAGE_SHLIBDEPS ON)
# The completion scripts work only where bash-completion loads them.
set(CPACK_DEBIAN_BOARD_PACKAGE_RECOMMENDS bash-completion)

# The same sources make the same package: every file of it is stamped with the date of the
# changelog's latest entry, unless SOURCE_DATE_EPOCH says otherwise (cpack_project.cmake.in). CPack
# itself writes the files in order, owned by root.
file(STRINGS changelog pmd_changelog_trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" pmd_changelog_date "${pmd_changelog_trailer}")
execute_process(COMMAND date -u -d "${pmd_changelog_date}" +%s
  OUTPUT_VARIABLE PMD_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_result)
if(NOT date_result EQUAL 0 OR NOT PMD_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "packaging/changelog: the latest entry's date '${pmd_changelog_date}' is no date")
endif()
configure_file(cpack_project.cmake.in cpack_project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_project.cmake)
include(CPack)
