# pmd_dkms_package(COMPONENT NAME PACKAGE SUMMARY DESCRIPTION MODULES module... [DIRECTORIES dir...]
#                  [FILES file...])
# A Debian package of modules' sources for DKMS, as Debian ships modules built outside the kernel:
# /usr/src/NAME-VERSION laid out as the repository (kernel/linux's Kbuild files, each module's
# folder kernel/linux/MODULE, the source-tree DIRECTORIES' sources and the FILES), its dkms.conf
# (dkms.conf.in, with a BUILT_MODULE entry for each module) and the maintainer scripts DKMS's own
# packages have, which build and install the modules for every kernel whose headers are installed
# and remove them again. The package is the install COMPONENT, which a plain `cmake --install`
# leaves out (its place is /usr/src, not the prefix); cpack makes it beside pmd-board.
set(PMD_DKMS_SOURCE_PATTERNS PATTERN "*.c" PATTERN "*.cpp" PATTERN "*.h" PATTERN "*.def" PATTERN "*.list"
    PATTERN "Kbuild")
function(pmd_dkms_package component name package summary description)
  cmake_parse_arguments(PARSE_ARGV 5 arg "" "" "MODULES;DIRECTORIES;FILES")
  set(tree src/${name}-${PROJECT_VERSION})
  set(install_args COMPONENT ${component} EXCLUDE_FROM_ALL)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/dkms/${name})

  set(PMD_DKMS_NAME ${name})
  set(PMD_DKMS_PACKAGE ${package})
  set(PMD_DKMS_MODULES "")
  set(index 0)
  foreach(module IN LISTS arg_MODULES)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/kernel/linux/${module}/Kbuild)
      message(FATAL_ERROR "pmd_dkms_package: no module folder kernel/linux/${module} with its Kbuild")
    endif()
    string(APPEND PMD_DKMS_MODULES "BUILT_MODULE_NAME[${index}]=\"${module}\"\n"
           "BUILT_MODULE_LOCATION[${index}]=\"kernel/linux/${module}/\"\n"
           "DEST_MODULE_LOCATION[${index}]=\"/updates/dkms\"\n")
    math(EXPR index "${index} + 1")
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/kernel/linux/${module}/ DESTINATION ${tree}/kernel/linux/${module}
            ${install_args} FILES_MATCHING ${PMD_DKMS_SOURCE_PATTERNS})
  endforeach()
  string(STRIP "${PMD_DKMS_MODULES}" PMD_DKMS_MODULES)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/dkms/dkms.conf.in ${out}/dkms.conf @ONLY)
  install(FILES ${out}/dkms.conf ${PROJECT_SOURCE_DIR}/VERSION DESTINATION ${tree} ${install_args})
  install(FILES ${PROJECT_SOURCE_DIR}/kernel/linux/Kbuild ${PROJECT_SOURCE_DIR}/kernel/linux/module.mk
          ${PROJECT_SOURCE_DIR}/kernel/linux/cxx.mk ${PROJECT_SOURCE_DIR}/kernel/linux/requires.mk
          DESTINATION ${tree}/kernel/linux ${install_args})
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
  # as with DKMS itself.
  set(CPACK_DEBIAN_${var}_PACKAGE_DEPENDS "dkms (>= 3.0.10), g++" PARENT_SCOPE)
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
