#include "driver/control/pmd_ioctl.h"
