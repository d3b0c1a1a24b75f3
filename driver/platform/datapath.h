/* The data-path API module and its management framework. tolva_system_get takes a reference on
 * the system object, which mirex_put releases. */
#ifndef PMD_PLATFORM_DATAPATH_H
#define PMD_PLATFORM_DATAPATH_H

#include "kernel_types.h"

typedef struct tolva_object tolva_object;

PMD_C_BEGIN
int tolva_system_get(tolva_object **handle);
/* Element index -1 reads the attribute whole. */
int mirex_attrelem_get_as_buf(tolva_object *handle, uint32_t attr, int32_t element, void *buf,
                              uint32_t size);
int mirex_put(tolva_object *handle);
PMD_C_END

#endif
