/* laser_dev from a real user program, in the test VM: each check prints "ok NAME" or
 * "FAIL NAME: why", and the exit status is the number of failures.
 *
 * The record carries 32-bit user addresses, so every buffer handed to the driver is static: in a
 * static, non-PIE program they lie below 4 GiB. */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_module.h"
#include "driver/regfile/pmd_file.h"
#include "tools/pmd-board/sample_firmware.h"

#define DEVICE "/dev/" PMD_DEV_NAME
#define PLAIN_REG 0x100 /* a REG word with no behaviour in the chip */

static int failures;

static void check(int ok, const char *name, const char *why)
{
	if (ok) {
		printf("ok %s\n", name);
	} else {
		printf("FAIL %s: %s\n", name, why);
		failures++;
	}
	fflush(stdout);
}

static uint32_t user_address(const void *p)
{
	return (uint32_t)(uintptr_t)p;
}

static pmd_ioctl_rec record;
static uint8_t data[1024];
static uint8_t answer[1024];
static uint32_t word;

static long request(int fd, unsigned int cmd, uint8_t client, uint16_t offset, uint16_t len, void *buf)
{
	memset(&record, 0, sizeof record);
	record.client = client;
	record.offset = offset;
	record.len = len;
	record.buf = (pmd_ioctl_uaddr)(uintptr_t)user_address(buf);
	return ioctl(fd, cmd, user_address(&record));
}

static void round_trips(int fd)
{
	static const uint8_t reg_word[4] = {0x12, 0x34, 0x56, 0x78};
	static const uint8_t iram_bytes[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
	long w, r;

	memcpy(data, reg_word, sizeof reg_word);
	memset(answer, 0xEE, sizeof answer);
	w = request(fd, PMD_IOCTL_I2C_WRITE, 0, PLAIN_REG, 4, data);
	r = request(fd, PMD_IOCTL_I2C_READ, 0, PLAIN_REG, 4, answer);
	check(w == 0 && r == 0 && memcmp(answer, reg_word, 4) == 0 && answer[4] == 0xEE, "i2c round trip REG",
	      "the word read back is not the word written");

	memcpy(data, iram_bytes, sizeof iram_bytes);
	memset(answer, 0, sizeof answer);
	w = request(fd, PMD_IOCTL_I2C_WRITE, 1, 0x40, 8, data);
	r = request(fd, PMD_IOCTL_I2C_READ, 1, 0x40, 8, answer);
	check(w == 0 && r == 0 && memcmp(answer, iram_bytes, 8) == 0, "i2c round trip IRAM",
	      "the bytes read back are not the bytes written");

	/* The load released the PMD's CPU, and the PLL three clock resets before it: CRT 0x288 powers
	 * on at 0x7F and reads 0x2C now. */
	r = request(fd, PMD_IOCTL_I2C_READ, 0, 0x288, 4, answer);
	check(r == 0 && answer[0] == 0 && answer[1] == 0 && answer[2] == 0 && answer[3] == 0x2C,
	      "CPU released at load", "CRT DIGITAL_BLOCK_RESET_CONFIG is not 0x0000002C");

	memset(answer, 0xEE, sizeof answer);
	r = request(fd, PMD_IOCTL_I2C_READ, 2, 0, 1000, answer);
	check(r == 0 && answer[299] == 0 && answer[300] == 0xEE, "i2c read moves at most 300 bytes",
	      "not exactly 300 bytes came back");

	r = request(fd, PMD_IOCTL_I2C_READ, 0, PLAIN_REG + 1, 4, answer);
	check(r == -1 && errno == EPERM, "misaligned offset fails", "a read at an odd offset did not fail with -1");
}

static void optics(int fd)
{
	static const unsigned int getters[] = {PMD_IOCTL_GET_RX_OPTICAL_PWR, PMD_IOCTL_GET_TX_OPTICAL_PWR,
					       PMD_IOCTL_GET_LASER_TEMP};
	unsigned int i;
	int all = 1;

	for (i = 0; i < sizeof getters / sizeof getters[0]; i++) {
		word = 0xFFFFFFFFu;
		all = all && ioctl(fd, getters[i], user_address(&word)) == 0 && word == 0;
	}
	check(all, "optics getters write a zero word", "a getter failed or left the word");
	all = ioctl(fd, PMD_IOCTL_INIT_TX_POWER, 0) == 0 && ioctl(fd, PMD_IOCTL_INIT_RX_POWER, 0) == 0 &&
	      ioctl(fd, PMD_IOCTL_GET_INIT_PARAMS, 0) == 0 && ioctl(fd, PMD_IOCTL_NOP_0, 0) == 0;
	check(all, "optics hooks and no-ops answer 0", "one did not");
}

static void bad_records(int fd)
{
	/* Number 7 with the getters' size and direction is no command: answered 0. */
	check(ioctl(fd, 0x40024F07u, user_address(&record)) == 0, "unknown command answers 0", "it did not");
	check(ioctl(fd, PMD_IOCTL_I2C_READ, 0x1000UL) == 12, "record at an unmapped address",
	      "the result is not the 12 bytes not copied");
	check(ioctl(fd, PMD_IOCTL_I2C_WRITE, 0xFFFFFFFF81000000UL) == 12, "record at a kernel address",
	      "the result is not the 12 bytes not copied");
}

/* The load left a calibration file of one word per register, mode 0600; the register-file
 * commands read and store its values by register address, never the PMD. */
static void files(int fd)
{
	struct stat st;
	uint32_t i;
	int same = 1;

	check(stat(PMD_REG_FILE_PATH, &st) == 0 && st.st_size == 284 && (st.st_mode & 0777) == 0600,
	      "calibration file made at load", "not 284 bytes of mode 0600");

	word = 0x12345678;
	check(request(fd, PMD_IOCTL_FILE_REG_WRITE, 0, 0x294, 4, &word) == 0, "regfile store",
	      "storing CRT CPU_STATUS's value failed");
	word = 0;
	check(request(fd, PMD_IOCTL_FILE_REG_READ, 0, 0x294, 4, &word) == 0 && word == 0x12345678, "regfile read",
	      "the value read is not the value stored");
	memset(answer, 0, 4);
	check(request(fd, PMD_IOCTL_FILE_READ, 0, 0, 284, answer) == 0 && answer[0x104] == 0x12 &&
		      answer[0x105] == 0x34 && answer[0x106] == 0x56 && answer[0x107] == 0x78,
	      "the file holds the value", "bytes 0x104 to 0x107 of the file are not 12 34 56 78");
	word = 0xAAAAAAAA;
	check(request(fd, PMD_IOCTL_FILE_REG_READ, 0, 0x282, 4, &word) == -1 && word == 0xAAAAAAAA,
	      "regfile read between registers fails", "0x282 gave a value");

	memset(data, 0, 284);
	check(request(fd, PMD_IOCTL_FILE_WRITE, 0, 0, 284, data) == 0, "file write", "writing the file failed");
	word = 0;
	check(request(fd, PMD_IOCTL_FILE_REG_READ, 0, 0x294, 4, &word) == 0 && word == 0x12345678,
	      "regfile reads the image, not the file", "the value changed with the file");

	check(request(fd, PMD_IOCTL_FILE_READ, 1, 0, 300, answer) == 0, "firmware image read", "reading it failed");
	for (i = 0; i < 300; i++)
		same = same && answer[i] == pmd_sample_firmware_byte(i);
	check(same, "firmware image is the sample", "its bytes differ");
	memset(answer, 0xEE, 300);
	check(request(fd, PMD_IOCTL_FILE_READ, 0, 0, 285, answer) == -1 && errno == EPERM && answer[0] == 0xEE,
	      "a read longer than the file fails", "it did not, or it copied bytes out");
	check(ioctl(fd, PMD_IOCTL_SW_DOWNLOAD, 0xDEADBEEFUL) == 0, "download again, arg ignored", "it failed");
}

/* A set then a get of the firmware's parameter block, its words in the machine's order; each
 * command refuses the other kind of message before it reaches the PMD. */
static void messages(int fd)
{
	static const uint16_t block[8] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888};
	static uint16_t control = 0xBEEF; /* static: its address is a 32-bit one */
	int zeros = 1;
	int i;

	memcpy(data, block, sizeof block);
	check(request(fd, PMD_IOCTL_SET_MSG, 0, 128, sizeof block, data) == 0, "msg set of the parameter block",
	      "the set message failed");
	memset(answer, 0xEE, 300);
	check(request(fd, PMD_IOCTL_GET_MSG, 0, 0, 300, answer) == 0 && memcmp(answer, block, sizeof block) == 0,
	      "msg get gives the block back", "the words differ from those set");
	for (i = sizeof block; i < 300; i++)
		zeros = zeros && answer[i] == 0;
	check(zeros, "msg get pads to len with zeros", "bytes past the words are not 0");
	check(request(fd, PMD_IOCTL_SET_MSG, 0, 129, 2, &control) == 0, "msg set of the control word", "it failed");
	check(request(fd, PMD_IOCTL_SET_MSG, 0, 5, 2, &control) == -1 && errno == EPERM, "a get id on msg set fails",
	      "it did not");
	memset(answer, 0xEE, 16);
	check(request(fd, PMD_IOCTL_GET_MSG, 0, 0x80, 16, answer) == -1 && answer[0] == 0xEE,
	      "a set id on msg get fails", "it did not, or it copied bytes out");
}

static void unload_refused(void)
{
	long rc = syscall(SYS_delete_module, PMD_MODULE_NAME, O_NONBLOCK);

	check(rc == -1 && (errno == EWOULDBLOCK || errno == EBUSY), "no unload while the device is open",
	      "rmmod was not refused");
}

/* Two processes, each on its own file and its own register word, many round trips each. */
static int concurrent_user(uint16_t offset, uint8_t seed)
{
	int fd = open(DEVICE, O_RDWR);
	int i;

	if (fd < 0)
		return 1;
	for (i = 0; i < 200; i++) {
		uint8_t expect[4] = {seed, (uint8_t)i, (uint8_t)(i >> 8), (uint8_t)~seed};

		memcpy(data, expect, 4);
		if (request(fd, PMD_IOCTL_I2C_WRITE, 0, offset, 4, data) != 0)
			return 1;
		if (request(fd, PMD_IOCTL_I2C_READ, 0, offset, 4, answer) != 0 || memcmp(answer, expect, 4) != 0)
			return 1;
	}
	close(fd);
	return 0;
}

static void concurrent(void)
{
	pid_t child = fork();
	int status = 0;
	int mine;

	if (child == 0)
		_exit(concurrent_user(0x200, 0xA5));
	mine = concurrent_user(0x204, 0x5A);
	waitpid(child, &status, 0);
	check(child > 0 && mine == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "two processes at once", "a round trip failed or read another's word");
}

int main(void)
{
	int fd = open(DEVICE, O_RDWR);

	check(fd >= 0, "open " DEVICE, strerror(errno));
	if (fd < 0)
		return 1;
	round_trips(fd);
	optics(fd);
	bad_records(fd);
	files(fd);
	messages(fd);
	unload_refused();
	concurrent();
	close(fd);
	printf("laser_dev_test: %d failure(s)\n", failures);
	return failures;
}
