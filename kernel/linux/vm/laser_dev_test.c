// SPDX-License-Identifier: GPL-2.0-only
/* laser_dev from a real user program, in the test VM: each check prints "ok NAME" or
 * "FAIL NAME: why", and the exit status is the number of failures. With a mode as its first
 * argument it does one of the VM test's other parts instead (see usage()).
 *
 * The record carries 32-bit user addresses, so every buffer handed to the driver is static: in a
 * static, non-PIE program they lie below 4 GiB. It builds for the target's kind as well, a
 * 32-bit program, where the record's buf is a plain pointer.
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_module.h"
#include "driver/pmd_access/pmd_wire.h"
#include "driver/regfile/pmd_file.h"
#include "firmware/sample_firmware.h"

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

/* The ioctl's argument: the record's user address. */
static unsigned long user_address(const void *p)
{
	return (unsigned long)(uintptr_t)p;
}

/* The record's buf: the same address as the record's type carries it. */
static pmd_ioctl_uaddr user_buf(const void *p)
{
	return (pmd_ioctl_uaddr)(uintptr_t)p;
}

static pmd_ioctl_rec record;
static uint8_t data[1024];
static uint8_t answer[1024];
static uint32_t word;

static long request(int fd, unsigned int cmd, uint8_t client, uint16_t offset, uint16_t len, void *buf)
{
	memset(&record, 0, sizeof(record));
	record.client = client;
	record.offset = offset;
	record.len = len;
	record.buf = user_buf(buf);
	return ioctl(fd, cmd, user_address(&record));
}

static void round_trips(int fd)
{
	static const uint8_t reg_word[4] = {0x12, 0x34, 0x56, 0x78};
	static const uint8_t iram_bytes[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
	long w, r;

	memcpy(data, reg_word, sizeof(reg_word));
	memset(answer, 0xEE, sizeof(answer));
	w = request(fd, PMD_IOCTL_I2C_WRITE, 0, PLAIN_REG, 4, data);
	r = request(fd, PMD_IOCTL_I2C_READ, 0, PLAIN_REG, 4, answer);
	check(w == 0 && r == 0 && memcmp(answer, reg_word, 4) == 0 && answer[4] == 0xEE, "i2c round trip REG",
	      "the word read back is not the word written");

	memcpy(data, iram_bytes, sizeof(iram_bytes));
	memset(answer, 0, sizeof(answer));
	w = request(fd, PMD_IOCTL_I2C_WRITE, 1, 0x40, 8, data);
	r = request(fd, PMD_IOCTL_I2C_READ, 1, 0x40, 8, answer);
	check(w == 0 && r == 0 && memcmp(answer, iram_bytes, 8) == 0, "i2c round trip IRAM",
	      "the bytes read back are not the bytes written");

	/* The load released the PMD's CPU, and the PLL three clock resets before it: CRT 0x288 powers
	 * on at 0x7F and reads 0x2C now.
	 */
	r = request(fd, PMD_IOCTL_I2C_READ, 0, 0x288, 4, answer);
	check(r == 0 && answer[0] == 0 && answer[1] == 0 && answer[2] == 0 && answer[3] == 0x2C,
	      "CPU released at load", "CRT DIGITAL_BLOCK_RESET_CONFIG is not 0x0000002C");

	memset(answer, 0xEE, sizeof(answer));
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

	for (i = 0; i < sizeof(getters) / sizeof(getters[0]); i++) {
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
 * commands read and store its values by register address, never the PMD.
 */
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
 * command refuses the other kind of message before it reaches the PMD.
 */
static void messages(int fd)
{
	static const uint16_t block[8] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888};
	static uint16_t control = 0xBEEF; /* static: its address is a 32-bit one */
	int zeros = 1;
	int i;

	memcpy(data, block, sizeof(block));
	check(request(fd, PMD_IOCTL_SET_MSG, 0, 128, sizeof(block), data) == 0, "msg set of the parameter block",
	      "the set message failed");
	memset(answer, 0xEE, 300);
	check(request(fd, PMD_IOCTL_GET_MSG, 0, 0, 300, answer) == 0 && memcmp(answer, block, sizeof(block)) == 0,
	      "msg get gives the block back", "the words differ from those set");
	for (i = sizeof(block); i < 300; i++)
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

/* The node devtmpfs made for the device class: minor 0, root's, mode 0600. */
static void device_node(void)
{
	struct stat st;

	check(stat(DEVICE, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == PMD_DEV_MAJOR &&
		      minor(st.st_rdev) == 0 && (st.st_mode & 07777) == 0600 && st.st_uid == 0 && st.st_gid == 0,
	      "device node made by the kernel, root's, 0600", "not a character device 239:0 of mode 0600");
}

struct access_case {
	unsigned int cmd;
	int writes;
	uint16_t offset;
	uint16_t len;
	int record;
};

/* On a descriptor opened read-only, every command that changes the PMD, a file or the firmware is
 * refused as write(2) would refuse it; those that only read answer as always.
 */
static void read_only(void)
{
	static const struct access_case cases[] = {
		{PMD_IOCTL_NOP_0, 0, 0, 0, 0},
		{PMD_IOCTL_INIT_TX_POWER, 1, 0, 0, 0},
		{PMD_IOCTL_INIT_RX_POWER, 1, 0, 0, 0},
		{PMD_IOCTL_GET_INIT_PARAMS, 0, 0, 0, 0},
		{PMD_IOCTL_I2C_WRITE, 1, PLAIN_REG, 4, 1},
		{PMD_IOCTL_I2C_READ, 0, PLAIN_REG, 4, 1},
		{PMD_IOCTL_FILE_WRITE, 1, 0, 284, 1},
		{PMD_IOCTL_FILE_READ, 0, 0, 284, 1},
		{PMD_IOCTL_SW_DOWNLOAD, 1, 0, 0, 0},
		{PMD_IOCTL_FILE_REG_WRITE, 1, 0x294, 4, 1},
		{PMD_IOCTL_FILE_REG_READ, 0, 0x294, 4, 1},
		{PMD_IOCTL_SET_MSG, 1, 128, 16, 1},
		{PMD_IOCTL_GET_MSG, 0, 0, 16, 1},
	};
	int fd = open(DEVICE, O_RDONLY);
	int writes_refused = 1, reads_answered = 1;
	unsigned int i;

	for (i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const struct access_case *c = &cases[i];
		long rc;

		memset(answer, 0, sizeof(answer));
		if (c->record)
			rc = request(fd, c->cmd, 0, c->offset, c->len, answer);
		else
			rc = ioctl(fd, c->cmd, 0);
		if (c->writes)
			writes_refused = writes_refused && rc == -1 && errno == EBADF;
		else
			reads_answered = reads_answered && rc == 0;
	}
	word = 0xFFFFFFFFu;
	reads_answered = reads_answered && ioctl(fd, PMD_IOCTL_GET_LASER_TEMP, user_address(&word)) == 0 && word == 0;
	check(fd >= 0 && writes_refused, "read-only descriptor: writing commands refused (EBADF)",
	      "a writing command went through");
	check(fd >= 0 && reads_answered, "read-only descriptor: reading commands answered", "one was refused");
	close(fd);
}

static int checks(void)
{
	int fd = open(DEVICE, O_RDWR);

	check(fd >= 0, "open " DEVICE, strerror(errno));
	if (fd < 0)
		return 1;
	device_node();
	round_trips(fd);
	optics(fd);
	bad_records(fd);
	files(fd);
	messages(fd);
	read_only();
	unload_refused();
	concurrent();
	close(fd);
	printf("laser_dev_test: %d failure(s)\n", failures);
	return failures;
}

/* Byte i of test image SEED: no two neighbours alike, and each seed its own. */
static uint8_t image_byte(unsigned int seed, uint32_t i)
{
	return (uint8_t)(seed * 37u + i * 7u + (i >> 8) * 3u + 1u);
}

static uint8_t image[8192];

/* The image's bytes as i2ctransfer prints a read, and as it takes a write's data. */
static int hex(unsigned int seed, unsigned int len)
{
	unsigned int i;

	for (i = 0; i < len; i++)
		printf("%s0x%02x", i ? " " : "", image_byte(seed, i));
	printf("\n");
	return 0;
}

/* The image goes to, or is checked in, CLIENT's space from OFFSET on, in requests of at most
 * PMD_IOCTL_DATA_MAX bytes.
 */
static int put_or_get(int put, unsigned int client, unsigned int offset, unsigned int seed, unsigned int len)
{
	int fd = open(DEVICE, O_RDWR);
	unsigned int done, i;

	if (fd < 0 || len > sizeof(image))
		return 2;
	for (done = 0; done < len; done += PMD_IOCTL_DATA_MAX) {
		const unsigned int n = len - done < PMD_IOCTL_DATA_MAX ? len - done : PMD_IOCTL_DATA_MAX;

		for (i = 0; i < n; i++)
			image[done + i] = put ? image_byte(seed, done + i) : 0;
		if (request(fd, put ? PMD_IOCTL_I2C_WRITE : PMD_IOCTL_I2C_READ, (uint8_t)client,
			    (uint16_t)(offset + done), (uint16_t)n, image + done) != 0)
			return 1;
	}
	close(fd);
	for (i = 0; !put && i < len; i++) {
		if (image[i] != image_byte(seed, i))
			return 1;
	}
	return 0;
}

/* The image as an I2C client of i2c-dev writes it to, or reads and compares it from, the PMD's
 * CLIENT address space at OFFSET, in one transfer: a guest without busybox's i2ctransfer uses
 * this instead, with the same frames on the bus. */
static int i2c_put_or_get(int put, const char *bus, unsigned int client, unsigned int offset, unsigned int seed,
			  unsigned int len)
{
	static uint8_t frame[PMD_FRAME_HEADER_LEN + sizeof(image)];
	struct i2c_msg msgs[2];
	struct i2c_rdwr_ioctl_data xfer = {msgs, put ? 1 : 2};
	char path[64];
	unsigned int i;
	int fd, rc;

	if (len > sizeof(image))
		return 2;
	snprintf(path, sizeof(path), "/dev/i2c-%s", bus);
	fd = open(path, O_RDWR);
	if (fd < 0)
		return 2;
	pmd_wire_put_header(frame, !put, offset);
	for (i = 0; i < len; i++)
		frame[PMD_FRAME_HEADER_LEN + i] = image_byte(seed, i);
	msgs[0].addr = (uint16_t)(0x70 + client);
	msgs[0].flags = 0;
	msgs[0].len = (uint16_t)(put ? PMD_FRAME_HEADER_LEN + len : PMD_FRAME_HEADER_LEN);
	msgs[0].buf = frame;
	msgs[1].addr = msgs[0].addr;
	msgs[1].flags = I2C_M_RD;
	msgs[1].len = (uint16_t)len;
	msgs[1].buf = image;
	memset(image, 0, sizeof(image));
	rc = ioctl(fd, I2C_RDWR, &xfer) == (put ? 1 : 2) ? 0 : 1;
	close(fd);
	for (i = 0; rc == 0 && !put && i < len; i++) {
		if (image[i] != image_byte(seed, i))
			rc = 1;
	}
	return rc;
}

/* Tries the device over and over until the file DONE exists, that is until the load that the
 * VM test makes fail has returned. A file that opened is held, and used once the load is over,
 * as its holder would use it. Prints what the opens met.
 */
static int open_during_load(const char *done)
{
	unsigned long absent = 0, refused = 0, opened = 0, other = 0;
	int held = -1;
	struct stat st;

	while (stat(done, &st) != 0) {
		int fd = open(DEVICE, O_RDWR);

		if (fd >= 0) {
			opened++;
			if (held < 0)
				held = fd;
			else
				close(fd);
		} else if (errno == ENOENT) {
			absent++;
		} else if (errno == ENXIO) {
			refused++;
		} else {
			other++;
		}
	}
	printf("open during a failing load: refused (ENXIO) %s, opened %lu, other errors %lu, before the node %s\n",
	       refused > 0 ? "yes" : "no", opened, other, absent > 0 ? "absent" : "there");
	if (held >= 0) {
		long rc = request(held, PMD_IOCTL_I2C_READ, 0, PLAIN_REG, 4, answer);

		printf("held file after the failed load: ioctl %ld (%s)\n", rc, strerror(errno));
		close(held);
	}
	return opened == 0 && other == 0 && refused > 0 ? 0 : 1;
}

/* One round of every kind of request, on a descriptor open for writing and one open only for
 * reading; each process on its own register word. 0 when every answer was the one expected.
 */
static int stress_round(int fd, int reader, unsigned int me, unsigned int round)
{
	static const uint16_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	const uint16_t reg = (uint16_t)(0x200 + 4 * me);
	uint8_t expect[4] = {(uint8_t)me, (uint8_t)round, (uint8_t)(round >> 8), 0x5A};
	static uint8_t calibration[284];
	int bad = 0;

	memcpy(data, expect, 4);
	bad |= request(fd, PMD_IOCTL_I2C_WRITE, 0, reg, 4, data) != 0;
	bad |= request(fd, PMD_IOCTL_I2C_READ, 0, reg, 4, answer) != 0 || memcmp(answer, expect, 4) != 0;
	bad |= request(fd, PMD_IOCTL_I2C_READ, 1, 0, 300, answer) != 0;
	bad |= ioctl(fd, PMD_IOCTL_NOP_1, 0) != 0 || ioctl(fd, 0x40024F07u, 0) != 0;
	bad |= ioctl(fd, PMD_IOCTL_INIT_TX_POWER, 0) != 0 || ioctl(fd, PMD_IOCTL_GET_INIT_PARAMS, 0) != 0;
	word = 1;
	bad |= ioctl(fd, PMD_IOCTL_GET_RX_OPTICAL_PWR, user_address(&word)) != 0 || word != 0;
	bad |= request(fd, PMD_IOCTL_FILE_READ, 0, 0, sizeof(calibration), calibration) != 0;
	bad |= request(fd, PMD_IOCTL_FILE_WRITE, 0, 0, sizeof(calibration), calibration) != 0;
	word = 0x01020304u + me;
	bad |= request(fd, PMD_IOCTL_FILE_REG_WRITE, 0, (uint16_t)(0x294), 4, &word) != 0;
	bad |= request(fd, PMD_IOCTL_FILE_REG_READ, 0, 0x294, 4, &word) != 0;
	bad |= request(fd, PMD_IOCTL_FILE_READ, 1, 0, 300, answer) != 0;
	memcpy(data, block, sizeof(block));
	bad |= request(fd, PMD_IOCTL_SET_MSG, 0, 128, sizeof(block), data) != 0;
	bad |= request(fd, PMD_IOCTL_GET_MSG, 0, 0, sizeof(block), answer) != 0;
	bad |= request(fd, PMD_IOCTL_I2C_READ, 0, 0x1001, 4, answer) != -1;
	bad |= ioctl(fd, PMD_IOCTL_I2C_READ, 0x1000UL) != 12;
	bad |= request(reader, PMD_IOCTL_I2C_WRITE, 0, reg, 4, data) != -1 || errno != EBADF;
	bad |= request(reader, PMD_IOCTL_I2C_READ, 0, reg, 4, answer) != 0;
	if (round % 8 == 0)
		bad |= ioctl(fd, PMD_IOCTL_SW_DOWNLOAD, 0) != 0;
	return bad;
}

static int make_file(const char *path)
{
	int fd = open(path, O_WRONLY | O_CREAT, 0600);

	return fd >= 0 ? close(fd) : -1;
}

/* PROCESSES processes of ROUNDS rounds each, with the device held open throughout: from when
 * the file HELD exists until it is removed again, which the caller does once the file DONE says
 * that the processes have ended; so every rmmod tried until DONE appears must be refused.
 */
static int stress(unsigned int processes, unsigned int rounds, const char *held, const char *done)
{
	int holder = open(DEVICE, O_RDONLY);
	unsigned int p, failed = 0;
	struct stat st;

	if (holder < 0 || make_file(held) != 0)
		return 1;

	for (p = 0; p < processes; p++) {
		if (fork() == 0) {
			int fd = open(DEVICE, O_RDWR), reader = open(DEVICE, O_RDONLY);
			unsigned int r, bad = 0;

			if (fd < 0 || reader < 0)
				_exit(1);
			for (r = 0; r < rounds; r++)
				bad += (unsigned int)stress_round(fd, reader, p, r);
			_exit(bad != 0);
		}
	}
	for (p = 0; p < processes; p++) {
		int status = 0;

		if (wait(&status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
			failed++;
	}
	if (make_file(done) != 0)
		return 1;
	while (stat(held, &st) == 0)
		usleep(1000);
	close(holder);
	printf("%u processes, %u rounds each, %u failed", processes, rounds, failed);
	return failed != 0;
}

static uint64_t now_ns(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

/* The same 4-byte register read, COUNT times through laser_dev and COUNT times as one I2C_RDWR
 * on /dev/i2c-BUS to the PMD's REG address, in ROUNDS alternating rounds. Prints the time per
 * request each way and their ratio, laser_dev over i2c-dev.
 */
static int peer(const char *bus, unsigned int count, unsigned int rounds)
{
	static uint8_t header[PMD_FRAME_HEADER_LEN];
	static uint8_t peer_answer[4];
	struct i2c_msg msgs[2];
	struct i2c_rdwr_ioctl_data xfer = {msgs, 2};
	uint64_t driver_ns = 0, peer_ns = 0;
	char path[64];
	int fd = open(DEVICE, O_RDWR), i2c;
	unsigned int r, i;

	snprintf(path, sizeof(path), "/dev/i2c-%s", bus);
	i2c = open(path, O_RDWR);
	if (fd < 0 || i2c < 0) {
		printf("peer: cannot open %s or %s\n", DEVICE, path);
		return 1;
	}
	pmd_wire_put_header(header, 1, PLAIN_REG);
	msgs[0].addr = 0x70;
	msgs[0].flags = 0;
	msgs[0].len = sizeof(header);
	msgs[0].buf = header;
	msgs[1].addr = 0x70;
	msgs[1].flags = I2C_M_RD;
	msgs[1].len = sizeof(peer_answer);
	msgs[1].buf = peer_answer;
	for (r = 0; r < rounds; r++) {
		uint64_t t0 = now_ns();

		for (i = 0; i < count; i++) {
			if (request(fd, PMD_IOCTL_I2C_READ, 0, PLAIN_REG, 4, answer) != 0)
				return 1;
		}
		driver_ns += now_ns() - t0;
		t0 = now_ns();
		for (i = 0; i < count; i++) {
			if (ioctl(i2c, I2C_RDWR, &xfer) != 2)
				return 1;
		}
		peer_ns += now_ns() - t0;
	}
	if (memcmp(answer, peer_answer, 4) != 0) {
		printf("peer: the two reads differ\n");
		return 1;
	}
	printf("peer: %u rounds of %u requests: laser_dev %llu ns, i2c-dev %llu ns a request, ratio %.2f", rounds, count,
	       (unsigned long long)(driver_ns / ((uint64_t)rounds * count)),
	       (unsigned long long)(peer_ns / ((uint64_t)rounds * count)), (double)driver_ns / (double)peer_ns);
	close(i2c);
	close(fd);
	return 0;
}

static int usage(void)
{
	fprintf(stderr, "usage: laser_dev_test                       the checks on " DEVICE "\n"
			"       laser_dev_test hex SEED LEN          test image SEED as i2ctransfer shows it\n"
			"       laser_dev_test put|get CLIENT OFFSET SEED LEN\n"
			"                                            write, or read and compare, the image\n"
			"       laser_dev_test i2c-put|i2c-get BUS CLIENT OFFSET SEED LEN\n"
			"                                            the same through /dev/i2c-BUS\n"
			"       laser_dev_test open-during-load DONE try the device until file DONE exists\n"
			"       laser_dev_test stress PROCESSES ROUNDS HELD DONE\n"
			"       laser_dev_test peer BUS COUNT ROUNDS laser_dev beside /dev/i2c-BUS\n");
	return 2;
}

static unsigned int number(const char *text)
{
	return (unsigned int)strtoul(text, NULL, 0);
}

int main(int argc, char **argv)
{
	if (argc == 1)
		return checks();
	if (argc == 4 && strcmp(argv[1], "hex") == 0)
		return hex(number(argv[2]), number(argv[3]));
	if (argc == 6 && (strcmp(argv[1], "put") == 0 || strcmp(argv[1], "get") == 0))
		return put_or_get(argv[1][0] == 'p', number(argv[2]), number(argv[3]), number(argv[4]),
				  number(argv[5]));
	if (argc == 7 && (strcmp(argv[1], "i2c-put") == 0 || strcmp(argv[1], "i2c-get") == 0))
		return i2c_put_or_get(argv[1][4] == 'p', argv[2], number(argv[3]), number(argv[4]), number(argv[5]),
				      number(argv[6]));
	if (argc == 3 && strcmp(argv[1], "open-during-load") == 0)
		return open_during_load(argv[2]);
	if (argc == 6 && strcmp(argv[1], "stress") == 0)
		return stress(number(argv[2]), number(argv[3]), argv[4], argv[5]);
	if (argc == 5 && strcmp(argv[1], "peer") == 0)
		return peer(argv[2], number(argv[3]), number(argv[4]));
	return usage();
}
