# The Debian package pmd-board, made from the install by `cpack` in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pmd-board)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "virtual GPON ONT board running the PMD driver")
set(CPACK_PACKAGE_DESCRIPTION
  "pmd-board builds a virtual ONT board on a development host, loads the PMD\n"
  "driver (for the chip that drives the optical module's laser) into it and runs\n"
  "commands on its control device laser_dev; pmdctl runs the same commands on a\n"
  "real laser_dev of a board running the driver. The package also holds the driver's\n"
  "ioctl header <pmd/pmd_ioctl.h> with its pkg-config and CMake package files.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(PMD_PACKAGE_CONTACT "PMD driver maintainers <maintainers@pmd-driver.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${PMD_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# dpkg-shlibdeps states what the binaries need of the C and C++ run time; the board's own
# libraries are in the package, found through the board's RUNPATH.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
