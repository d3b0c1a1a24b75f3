# pmd_dkms_package(COMPONENT NAME PACKAGE SUMMARY DESCRIPTION ENTRY entry MODULES folder...
#                  [DEPENDS package...] [DIRECTORIES dir...] [FILES file...])
# A Debian package of modules' sources for DKMS, as Debian ships modules built outside the kernel:
# /usr/src/NAME-VERSION laid out as the repository, with the Kbuild entry ENTRY (kernel/linux or
# kernel/linux/virtual_board: its Kbuild descends into every module folder there is) and the
# module folders under it, the source-tree DIRECTORIES' sources and the FILES; its dkms.conf
# (dkms.conf.in, with a BUILT_MODULE entry for each module the folders' Kbuild files name in
# obj-m) and the maintainer scripts DKMS's own packages have, which build and install the modules
# for every kernel whose headers are installed and remove them again. The package is the install
# COMPONENT, which a plain `cmake --install` leaves out (its place is /usr/src, not the prefix);
# cpack makes it beside pmd-board.
set(PMD_DKMS_SOURCE_PATTERNS PATTERN "*.c" PATTERN "*.cpp" PATTERN "*.h" PATTERN "*.def" PATTERN "*.list"
    PATTERN "Kbuild")
function(pmd_dkms_package component name package summary description)
  cmake_parse_arguments(PARSE_ARGV 5 arg "" "ENTRY" "MODULES;DEPENDS;DIRECTORIES;FILES")
  set(tree src/${name}-${PROJECT_VERSION})
  set(install_args COMPONENT ${component} EXCLUDE_FROM_ALL)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/dkms/${name})
  set(entry ${PROJECT_SOURCE_DIR}/${arg_ENTRY})

  set(PMD_DKMS_NAME ${name})
  set(PMD_DKMS_PACKAGE ${package})
  set(PMD_DKMS_ENTRY ${arg_ENTRY})
  set(PMD_DKMS_MODULES "")
  set(index 0)
  foreach(folder IN LISTS arg_MODULES)
    set(kbuild ${entry}/${folder}/Kbuild)
    if(NOT EXISTS ${kbuild})
      message(FATAL_ERROR "pmd_dkms_package: no module folder ${arg_ENTRY}/${folder} with its Kbuild")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kbuild})
    # The modules the folder's Kbuild makes, as its obj-m names them.
    file(STRINGS ${kbuild} objm REGEX "^obj-m[ \t]*[:+]?=")
    string(REGEX REPLACE "obj-m[ \t]*[:+]?=" "" objm "${objm}")
    string(REGEX MATCHALL "[A-Za-z0-9_-]+\\.o" objects "${objm}")
    if(NOT objects)
      message(FATAL_ERROR "pmd_dkms_package: ${arg_ENTRY}/${folder}/Kbuild names no module in obj-m")
    endif()
    foreach(object IN LISTS objects)
      string(REGEX REPLACE "\\.o$" "" module ${object})
      string(APPEND PMD_DKMS_MODULES "BUILT_MODULE_NAME[${index}]=\"${module}\"\n"
             "BUILT_MODULE_LOCATION[${index}]=\"${arg_ENTRY}/${folder}/\"\n"
             "DEST_MODULE_LOCATION[${index}]=\"/updates/dkms\"\n")
      math(EXPR index "${index} + 1")
    endforeach()
    install(DIRECTORY ${entry}/${folder}/ DESTINATION ${tree}/${arg_ENTRY}/${folder} ${install_args}
            FILES_MATCHING ${PMD_DKMS_SOURCE_PATTERNS})
  endforeach()
  string(STRIP "${PMD_DKMS_MODULES}" PMD_DKMS_MODULES)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/dkms/dkms.conf.in ${out}/dkms.conf @ONLY)
  install(FILES ${out}/dkms.conf ${PROJECT_SOURCE_DIR}/VERSION DESTINATION ${tree} ${install_args})
  # The Kbuild files every entry reads, and the entry's own.
  install(FILES ${PROJECT_SOURCE_DIR}/kernel/linux/module.mk ${PROJECT_SOURCE_DIR}/kernel/linux/cxx.mk
          ${PROJECT_SOURCE_DIR}/kernel/linux/requires.mk DESTINATION ${tree}/kernel/linux ${install_args})
  install(FILES ${entry}/Kbuild DESTINATION ${tree}/${arg_ENTRY} ${install_args})
  foreach(dir IN LISTS arg_DIRECTORIES)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${tree}/${dir} ${install_args}
            FILES_MATCHING ${PMD_DKMS_SOURCE_PATTERNS})
  endforeach()
  foreach(file IN LISTS arg_FILES)
    get_filename_component(dir ${file} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${file} DESTINATION ${tree}/${dir} ${install_args})
  endforeach()
  # Debian's documentation of every package: its copyright and changelog.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION share/doc/${package} ${install_args})

  foreach(script postinst prerm)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/dkms/${script}.in ${out}/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                   WORLD_EXECUTE)
  endforeach()

  string(TOUPPER ${component} var)
  set(CPACK_DEBIAN_${var}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${var}_PACKAGE_ARCHITECTURE all PARENT_SCOPE)
  set(CPACK_DEBIAN_${var}_PACKAGE_SECTION kernel PARENT_SCOPE)
  # DKMS builds the modules (it brings make and the C compiler); the driver's C++ needs g++ of
  # the kernel's gcc, which on Debian is its default g++. The headers are the user's to choose,
  # as with DKMS itself. DEPENDS: the packages of the modules these are used with.
  list(PREPEND arg_DEPENDS "dkms (>= 3.0.10)" g++)
  list(JOIN arg_DEPENDS ", " depends)
  set(CPACK_DEBIAN_${var}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  # DKMS signs the modules it builds with a key of its own, which it makes with openssl: without
  # it, a kernel that checks signatures (Secure Boot) refuses them.
  set(CPACK_DEBIAN_${var}_PACKAGE_RECOMMENDS "linux-headers-amd64 | linux-headers-generic | linux-headers, openssl"
      PARENT_SCOPE)
  set(CPACK_DEBIAN_${var}_PACKAGE_SHLIBDEPS OFF PARENT_SCOPE)
  set(CPACK_DEBIAN_${var}_PACKAGE_CONTROL_EXTRA ${out}/postinst ${out}/prerm PARENT_SCOPE)
  set(CPACK_DEBIAN_${var}_PACKAGE_CONTROL_STRICT_PERMISSION TRUE PARENT_SCOPE)
  set(CPACK_DEBIAN_${var}_DESCRIPTION "${summary}\n${description}" PARENT_SCOPE)
  set_property(GLOBAL APPEND PROPERTY PMD_PACKAGE_COMPONENTS ${component})
endfunction()
