#include "pmd_sw_download.h"

#include "../core/pmd_log.h"
#include "../platform/kernel_alloc.h"
#include "../platform/kernel_errno.h"
#include "../platform/kernel_fs.h"
#include "../pmd_access/pmd_i2c.h"
#include "../regfile/pmd_file.h"

/* The image, open, and its length as the 16-bit IRAM offsets can carry it: the length is that
 * of the file the bytes are then read from. An error pointer when there is none. */
static struct file *pmd_get_file_len(uint32_t *len)
{
    struct kstat stat;
    struct file *file;

    switch (pmd_file_open_read(PMD_FILE_CLIENT_FW, &file, &stat)) {
    case 0:
        break;
    case PMD_FILE_NO_ATTRIBUTES:
        pmd_log_error("Fail to read the attributes of %s \n", PMD_FW_IMAGE_PATH);
        return (struct file *)ERR_PTR(-EIO);
    case PMD_FILE_NOT_REGULAR:
        pmd_log_debug("%s file is a %s, not a regular file\n", client_string[PMD_I2C_CLIENT_IRAM],
                      pmd_file_kind(stat.mode));
        pmd_log_debug("Fail to open pmd_sw_img \n");
        return (struct file *)ERR_PTR(-ENOENT);
    case PMD_FILE_TOO_MANY_LINKS:
        pmd_log_debug(PMD_FILE_LINKS_LINE, client_string[PMD_I2C_CLIENT_IRAM]);
        [[fallthrough]];
    default:
        pmd_log_debug("Fail to open pmd_sw_img \n");
        return (struct file *)ERR_PTR(-ENOENT);
    }
    /* An image past the 16-bit offsets would go down cut short and could pass its own check. */
    if (stat.size < 0 || stat.size > PMD_SW_IMAGE_MAX) {
        pmd_log_error("%s of %lld bytes is too big: at most %u bytes fit the PMD \n", PMD_FW_IMAGE_PATH,
                      (long long)stat.size, PMD_SW_IMAGE_MAX);
        filp_close(file, NULL);
        return (struct file *)ERR_PTR(-EINVAL);
    }
    *len = (uint32_t)stat.size;
    pmd_log_debug("File %s len = %d \n", PMD_FW_IMAGE_PATH, (int)*len);
    return file;
}

uint32_t file_checksum(const uint8_t *data, int len)
{
    uint32_t sum = 0;
    int i = 0;

    for (; i + 1 < len; i += 2)
        sum += ((uint32_t)data[i] << 8) | data[i + 1];
    if (i < len)
        sum += (uint32_t)(int32_t)(int8_t)data[i];
    pmd_log_debug("file checksum %d \n", (int)sum);
    return sum;
}

int pmd_dev_sw_download(void)
{
    uint32_t len = 0;
    uint32_t padded;
    uint8_t *image;
    int result = 0;

    struct file *file = pmd_get_file_len(&len);

    if (IS_ERR(file))
        return -1;
    padded = (len + 3u) & ~3u;
    image = (uint8_t *)kzalloc(padded, GFP_KERNEL);
    if (image == NULL) {
        filp_close(file, NULL);
        return -1;
    }
    if (pmd_dev_file_op(PMD_FILE_CLIENT_FW, file, image, len) != 0) {
        kfree(image);
        return -1;
    }

    /* Every full chunk, then the rest, which may be nothing; offsets go out as 16 bits. */
    for (uint32_t offset = 0;; offset += PMD_SW_CHUNK_LEN) {
        const uint32_t chunk = padded - offset < PMD_SW_CHUNK_LEN ? padded - offset : PMD_SW_CHUNK_LEN;
        uint8_t *at = image + offset;
        const uint32_t sent = file_checksum(at, (int)chunk);

        if (pmd_dev_i2c_op(PMD_I2C_CLIENT_IRAM, (uint16_t)offset, at, (uint16_t)chunk, 0) != 0 ||
            pmd_dev_i2c_op(PMD_I2C_CLIENT_IRAM, (uint16_t)offset, at, (uint16_t)chunk, 1) != 0) {
            result = -1;
            break;
        }
        if (file_checksum(at, (int)chunk) != sent) {
            pmd_log_error("SW download failed \n");
            result = -1;
        }
        if (chunk < PMD_SW_CHUNK_LEN)
            break;
    }
    kfree(image);
    return result;
}
