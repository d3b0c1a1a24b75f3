// A fuzz input read front to back as numbers; past its end every read gives 0, so a short input
// is a valid one that simply stops choosing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pmd_fuzz {

class input_stream {
public:
    input_stream(const uint8_t *data, size_t size) : p_(data), left_(size) {}
    bool empty() const { return left_ == 0; }
    uint8_t byte()
    {
        if (left_ == 0)
            return 0;
        left_--;
        return *p_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(byte() << 8 | byte()); }
    uint32_t u32() { return uint32_t{u16()} << 16 | u16(); }

private:
    const uint8_t *p_;
    size_t left_;
};

} // namespace pmd_fuzz
