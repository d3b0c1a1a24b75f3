/* One expansion of ru_map.def: the includer defines the RU_ macros it wants, the others expand
 * to nothing, and all five are undefined again afterwards. No include guard: it is meant to be
 * read more than once. */
#ifndef RU_BLOCK_BEGIN
#define RU_BLOCK_BEGIN(block, base)
#endif
#ifndef RU_BLOCK_END
#define RU_BLOCK_END(block)
#endif
#ifndef RU_REG_BEGIN
#define RU_REG_BEGIN(block, reg, offset, index)
#endif
#ifndef RU_REG_END
#define RU_REG_END(block, reg)
#endif
#ifndef RU_FIELD
#define RU_FIELD(block, reg, field, msb, lsb)
#endif

#include "ru_map.def"

#undef RU_BLOCK_BEGIN
#undef RU_BLOCK_END
#undef RU_REG_BEGIN
#undef RU_REG_END
#undef RU_FIELD
