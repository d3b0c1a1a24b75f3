/*
 * Carries one PMD transfer: the length and offset are checked, a frame is built in a temporary
 * heap buffer, and the transport's byte count is turned into 0 or -1. Both checks come before the
 * allocation, so a rejected call has nothing to free, and both directions meet again at the single
 * kfree.
 */
#include "pmd_i2c.h"

#include "../core/pmd_log.h"
#include "../platform/c_library.h"
#include "../platform/gpon_phy_i2c.h"
#include "../platform/kernel_alloc.h"

// Indexed by client id, so the order must follow enum pmd_i2c_client.
const char *const client_string[PMD_I2C_CLIENT_COUNT] = {"REG", "IRAM", "DRAM"};

/* The transport takes any client byte; the log shows ids without a name as their number. */
static const char *client_label(uint8_t client, char number[4])
{
    if (client < PMD_I2C_CLIENT_COUNT)
        return client_string[client];
    // Leading zeros are left out: 7 gives "7", 205 gives "205". Three digits and the terminator
    // fill number exactly.
    unsigned int i = 0;
    if (client >= 100)
        number[i++] = (char)('0' + client / 100);
    if (client >= 10)
        number[i++] = (char)('0' + client / 10 % 10);
    number[i++] = (char)('0' + client % 10);
    number[i] = '\0';
    return number;
}

static int check_dword_offset(uint16_t offset)
{
    if ((offset & 3u) != 0) {
        pmd_log_error("Invalid offset. Should be 4 byte aligned \n");
        return -1;
    }
    return 0;
}

int pmd_dev_i2c_op(uint8_t client, uint16_t offset, void *buf, uint16_t len, int is_read)
{
    const char *direction = is_read ? "read" : "write";
    char number[4];
    uint8_t *frame;
    int count;
    int expected;

    pmd_log_debug("%s client %s offset %x in length %d \n", direction,
                  client_label(client, number), offset, len);
    if (len > PMD_FRAME_MAX_LEN) {
        pmd_log_debug("Transaction bigger then 64k not allowed \n");
        return -1;
    }
    if (check_dword_offset(offset) != 0)
        return -1;

    // Zeroed, so bytes past the header that a short read leaves untouched reach the caller as 0.
    frame = (uint8_t *)kzalloc((size_t)len + PMD_FRAME_HEADER_LEN, GFP_KERNEL);
    if (frame == NULL)
        return -1;
    pmd_wire_put_header(frame, is_read, offset);

    if (is_read) {
        count = gponPhy_read(client, frame, len);
        /* The caller gets the buffer's first len bytes whether or not the read succeeded. */
        if (len != 0)
            memcpy(buf, frame, len);
        expected = len;
    } else {
        if (len != 0)
            memcpy(frame + PMD_FRAME_HEADER_LEN, buf, len);
        // At most 64006, so the cast to 16 bits loses nothing.
        expected = len + (int)PMD_FRAME_HEADER_LEN;
        count = gponPhy_write(client, frame, (uint16_t)expected);
    }
    kfree(frame);

    if (count == expected)
        return 0;
    pmd_log_error("Error in %s operation to PMD\n", direction);
    return -1;
}
