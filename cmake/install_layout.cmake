# Where an install puts things, relative to its prefix. The libraries and the driver module are
# the board's own, not for other programs to link, so they go to a directory of their own; the
# board finds them from where it is itself, so an installed tree can be moved or copied whole.
set(PMD_INSTALL_BINDIR bin)
# Everything installed belongs to the package pmd-board unless it names another component (the
# DKMS packages of the kernel modules' sources, packaging/dkms).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME board)
# Debian's place for a package's private libraries is beneath the architecture's library directory
# (lib/x86_64-linux-gnu/pmd-board), which the dynamic linker's cache does not cover, so that the
# package has no maintainer scripts to run ldconfig for them.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(PMD_INSTALL_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/pmd-board)
else()
  set(PMD_INSTALL_PRIVATE_LIBDIR lib/pmd-board)
endif()
set(PMD_INSTALL_INCLUDEDIR include)
set(PMD_INSTALL_DATADIR share/pmd-board)
set(PMD_INSTALL_DOCDIR share/doc/pmd-board)
set(PMD_INSTALL_MANDIR share/man)
# Architecture-independent: the one installed header means the same to every compiler.
set(PMD_INSTALL_PKGCONFIGDIR share/pkgconfig)
set(PMD_INSTALL_CMAKEDIR share/cmake/pmd)
set(PMD_INSTALL_COMPLETIONDIR share/bash-completion/completions)

file(RELATIVE_PATH PMD_BINDIR_TO_PRIVATE_LIBDIR /${PMD_INSTALL_BINDIR} /${PMD_INSTALL_PRIVATE_LIBDIR})
