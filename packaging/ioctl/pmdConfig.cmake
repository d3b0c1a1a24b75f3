# find_package(pmd CONFIG): the target pmd::ioctl, whose include directory holds <pmd/pmd_ioctl.h>.
include("${CMAKE_CURRENT_LIST_DIR}/pmdTargets.cmake")
