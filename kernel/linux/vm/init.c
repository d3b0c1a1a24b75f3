// SPDX-License-Identifier: GPL-2.0
/* The test VM's init for a guest without a shell (the big-endian MIPS one: Debian has no
 * busybox for it). It takes the same steps as the shell init beside it and prints the same
 * "vm: ..." lines, so that the host checks both guests alike: load the board and the driver, run
 * the user programs on laser_dev, reach the PMD with the kernel's own i2c-dev beside the driver
 * (as busybox's i2ctransfer does it), raise the PMD's alarm, report what the bus and the
 * calibration file hold, stress the driver while rmmod is tried, unload and reload it, make a
 * load fail while a user tries the device, look for what is left, dump the kernel log, power
 * off. A step added to the shell init is added here too. */
#define _GNU_SOURCE
#include <dirent.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <stdint.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/klog.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define BOARD "/sys/kernel/debug/pmd_board"
#define UNALIGNED "/sys/kernel/debug/mips/unaligned_instructions"
/* The programs the host adds to run after the test program, each reported by its name. */
#define TESTS_DIR "/tests"

static void step(const char *fmt, ...)
{
	va_list ap;

	fputs("vm: ", stdout);
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
	putchar('\n');
	fflush(stdout);
}

/* As busybox's insmod and rmmod report it: 0, or the errno of the refusal. */
static int insmod(const char *path, const char *params)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	int rc;

	if (fd < 0)
		return errno;
	rc = syscall(SYS_finit_module, fd, params, 0) == 0 ? 0 : errno;
	close(fd);
	return rc;
}

static int rmmod(const char *name)
{
	return syscall(SYS_delete_module, name, O_NONBLOCK) == 0 ? 0 : errno;
}

/* The exit status as a shell's $? gives it. */
static int run(const char *path)
{
	pid_t child = fork();
	int status;

	if (child < 0)
		return 127;
	if (child == 0) {
		execl(path, path, (char *)NULL);
		_exit(127);
	}
	if (waitpid(child, &status, 0) != child)
		return 127;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static int run_argv(char *const argv[])
{
	pid_t child = fork();
	int status;

	if (child < 0)
		return 127;
	if (child == 0) {
		execv(argv[0], argv);
		_exit(127);
	}
	if (waitpid(child, &status, 0) != child)
		return 127;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* A debugfs or proc file's first line, without its newline; "" when it cannot be read. */
static const char *first_line(const char *path, char *buf, size_t size)
{
	FILE *f = fopen(path, "r");

	buf[0] = '\0';
	if (f == NULL)
		return buf;
	if (fgets(buf, (int)size, f) == NULL)
		buf[0] = '\0';
	fclose(f);
	buf[strcspn(buf, "\n")] = '\0';
	return buf;
}

static int write_file(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY);
	ssize_t n;

	if (fd < 0)
		return 1;
	n = write(fd, text, strlen(text));
	return close(fd) == 0 && n == (ssize_t)strlen(text) ? 0 : 1;
}

/* Whether a line of the file matches: its start is prefix (when given) and its end suffix
 * (when given), or it holds needle case-insensitively (when given). */
static int file_has_line(const char *path, const char *prefix, const char *suffix, const char *needle)
{
	FILE *f = fopen(path, "r");
	char line[512];
	int found = 0;

	if (f == NULL)
		return 0;
	while (!found && fgets(line, sizeof line, f) != NULL) {
		size_t len;

		line[strcspn(line, "\n")] = '\0';
		len = strlen(line);
		if (prefix != NULL && strncmp(line, prefix, strlen(prefix)) == 0)
			found = 1;
		if (suffix != NULL && len >= strlen(suffix) && strcmp(line + len - strlen(suffix), suffix) == 0)
			found = 1;
		if (needle != NULL && strcasestr(line, needle) != NULL)
			found = 1;
	}
	fclose(f);
	return found;
}

static void sleep_ms(long ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};

	nanosleep(&ts, NULL);
}

/* The file's bytes as lower-case hex on one line, as the shell init's hexdump prints them. */
static void print_hex_of(const char *label, const char *path)
{
	FILE *f = fopen(path, "rb");
	int c;

	printf("vm: %s: ", label);
	if (f != NULL) {
		while ((c = getc(f)) != EOF)
			printf("%02x", c);
		fclose(f);
	}
	putchar('\n');
	fflush(stdout);
}

static int by_name(const struct dirent **a, const struct dirent **b)
{
	return strcmp((*a)->d_name, (*b)->d_name);
}

static void run_added_tests(void)
{
	struct dirent **names;
	int n = scandir(TESTS_DIR, &names, NULL, by_name);
	int i;

	for (i = 0; i < n; i++) {
		char path[300];

		if (names[i]->d_name[0] != '.') {
			snprintf(path, sizeof path, "%s/%s", TESTS_DIR, names[i]->d_name);
			step("%s: %d", names[i]->d_name, run(path));
		}
		free(names[i]);
	}
	if (n >= 0)
		free(names);
}

/* The driver's thread as the kernel's unwinder sees it, asleep: more than one frame when each
 * function it went through has its unwind records. */
static void pmd_thread_stack(void)
{
	struct dirent **names;
	int n = scandir("/proc", &names, NULL, alphasort);
	char pid[300] = "";
	int i;

	for (i = 0; i < n; i++) {
		char path[300], comm[64];

		if (names[i]->d_name[0] >= '0' && names[i]->d_name[0] <= '9') {
			snprintf(path, sizeof path, "/proc/%s/comm", names[i]->d_name);
			if (strcmp(first_line(path, comm, sizeof comm), "pmd_thread") == 0)
				snprintf(pid, sizeof pid, "%s", names[i]->d_name);
		}
		free(names[i]);
	}
	if (n >= 0)
		free(names);
	if (pid[0] == '\0') {
		step("pmd_thread stack: no pmd_thread");
	} else {
		char path[320], line[512];
		FILE *f;
		int frames = 0;

		snprintf(path, sizeof path, "/proc/%s/stack", pid);
		f = fopen(path, "r");
		if (f == NULL) {
			step("pmd_thread stack: not kept by this kernel");
			return;
		}
		while (fgets(line, sizeof line, f) != NULL)
			frames += line[0] != '\n';
		step("pmd_thread stack: %d frames", frames);
		rewind(f);
		while (fgets(line, sizeof line, f) != NULL) {
			line[strcspn(line, "\n")] = '\0';
			step("pmd_thread frame %s", line);
		}
		fclose(f);
	}
}

/* PROGRAM's exit status as a shell's $? gives it, its standard output (without the newlines that
 * end it, as $(...) takes it) in out. */
static int capture(char *out, size_t size, char *const argv[])
{
	int fds[2];
	pid_t child;
	size_t len = 0;
	ssize_t n;
	int status;

	out[0] = '\0';
	if (pipe(fds) != 0)
		return 127;
	child = fork();
	if (child < 0)
		return 127;
	if (child == 0) {
		dup2(fds[1], 1);
		close(fds[0]);
		close(fds[1]);
		execv(argv[0], argv);
		_exit(127);
	}
	close(fds[1]);
	while ((n = read(fds[0], out + len, size - 1 - len)) > 0)
		len += (size_t)n;
	close(fds[0]);
	out[len] = '\0';
	while (len > 0 && out[len - 1] == '\n')
		out[--len] = '\0';
	if (waitpid(child, &status, 0) != child)
		return 127;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* A program started in the background, its standard output to OUT_PATH when given. */
static pid_t start(const char *out_path, char *const argv[])
{
	pid_t child = fork();

	if (child == 0) {
		if (out_path != NULL) {
			int fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);

			if (fd >= 0) {
				dup2(fd, 1);
				close(fd);
			}
		}
		execv(argv[0], argv);
		_exit(127);
	}
	return child;
}

static int finish(pid_t child)
{
	int status;

	if (child < 0 || waitpid(child, &status, 0) != child)
		return 127;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* The test program's hex of an image, as bytes. */
static size_t image_bytes(const char *seed, const char *len, uint8_t *bytes, size_t size)
{
	static char text[16384];
	char *const argv[] = {"/laser_dev_test", "hex", (char *)seed, (char *)len, NULL};
	char *p = text;
	size_t n = 0;

	if (capture(text, sizeof text, argv) != 0)
		return 0;
	while (n < size && *p != '\0') {
		char *end;
		unsigned long v = strtoul(p, &end, 16);

		if (end == p)
			break;
		bytes[n++] = (uint8_t)v;
		p = end;
	}
	return n;
}

/* As busybox's i2ctransfer -f -y BUS wN@ADDR ... [rM]: one I2C_RDWR of a write, and of a read
 * when rlen is not 0, on the bus's i2c-dev node. The bytes read go to text as it prints them. */
static int i2ctransfer(const char *bus, uint16_t addr, uint8_t *w, size_t wlen, size_t rlen, char *text)
{
	static uint8_t r[8192];
	struct i2c_msg msgs[2] = {
		{.addr = addr, .flags = 0, .len = (uint16_t)wlen, .buf = w},
		{.addr = addr, .flags = I2C_M_RD, .len = (uint16_t)rlen, .buf = r},
	};
	struct i2c_rdwr_ioctl_data data = {.msgs = msgs, .nmsgs = rlen != 0 ? 2 : 1};
	char path[64];
	int fd;
	int rc;
	size_t i;

	snprintf(path, sizeof path, "/dev/i2c-%s", bus);
	fd = open(path, O_RDWR);
	if (fd < 0)
		return 1;
	rc = ioctl(fd, I2C_RDWR, &data) < 0 ? 1 : 0;
	close(fd);
	if (text != NULL) {
		text[0] = '\0';
		for (i = 0; rc == 0 && i < rlen; i++)
			sprintf(text + strlen(text), "%s0x%02x", i ? " " : "", r[i]);
	}
	return rc;
}

static int exists(const char *path)
{
	return access(path, F_OK) == 0;
}

/* What the driver's unload must leave: no module, device, class, node or interrupt. */
static void leftovers(const char *after)
{
	if (file_has_line("/proc/modules", "pmd_dev ", NULL, NULL))
		step("left: module pmd_dev, after %s", after);
	if (file_has_line("/proc/devices", NULL, " laser_dev", NULL))
		step("left: device laser_dev, after %s", after);
	if (exists("/sys/class/pmd_dev"))
		step("left: class pmd_dev, after %s", after);
	if (exists("/dev/laser_dev"))
		step("left: node /dev/laser_dev, after %s", after);
	if (file_has_line("/proc/interrupts", NULL, NULL, "pmd"))
		step("left: interrupt, after %s", after);
}

/* The i2c-dev bus number of the board's adapter, "" when there is none. */
static void board_bus(char *bus, size_t size)
{
	struct dirent **names;
	int n = scandir("/sys/class/i2c-dev", &names, NULL, alphasort);
	int i;

	bus[0] = '\0';
	for (i = 0; i < n; i++) {
		char path[300], name[64];

		if (strncmp(names[i]->d_name, "i2c-", 4) == 0) {
			snprintf(path, sizeof path, "/sys/class/i2c-dev/%s/name", names[i]->d_name);
			if (strcmp(first_line(path, name, sizeof name), "pmd-board") == 0)
				snprintf(bus, size, "%s", names[i]->d_name + 4);
		}
		free(names[i]);
	}
	if (n >= 0)
		free(names);
}

/* The kernel's own i2c-dev and i2ctransfer's transfers on the board's adapter, on the chip the
 * driver reaches: each reads back what the other wrote, a register word and a whole IRAM image. */
static void i2c_dev_peer(char *bus, size_t bus_size)
{
	static uint8_t frame[8192];
	static char mine[16384], theirs[16384];
	static const uint8_t reg_read[6] = {0x07, 0x01, 0x00, 0x00, 0x01, 0x00};
	static const uint8_t reg_write[6] = {0x07, 0x00, 0x00, 0x00, 0x01, 0x00};
	static const uint8_t iram_read[6] = {0x07, 0x01, 0x00, 0x00, 0x00, 0x00};
	static const uint8_t iram_write[6] = {0x07, 0x00, 0x00, 0x00, 0x00, 0x00};
	char *const put_reg[] = {"/laser_dev_test", "put", "0", "0x100", "1", "4", NULL};
	char *const get_reg[] = {"/laser_dev_test", "get", "0", "0x100", "2", "4", NULL};
	char *const put_iram[] = {"/laser_dev_test", "put", "1", "0", "3", "3002", NULL};
	char *const get_iram[] = {"/laser_dev_test", "get", "1", "0", "4", "3002", NULL};
	char *const hex_reg[] = {"/laser_dev_test", "hex", "1", "4", NULL};
	char *const hex_iram[] = {"/laser_dev_test", "hex", "3", "3002", NULL};
	size_t n;

	step("insmod i2c-dev: %d", insmod("/lib/modules/i2c-dev.ko", ""));
	board_bus(bus, bus_size);
	step("i2c-dev bus of pmd-board: %d", bus[0] != '\0' ? 0 : 1);

	run_argv(put_reg);
	memcpy(frame, reg_read, sizeof reg_read);
	i2ctransfer(bus, 0x70, frame, sizeof reg_read, 4, theirs);
	capture(mine, sizeof mine, hex_reg);
	step("i2ctransfer reads the driver's register word: %d", strcmp(theirs, mine) == 0 ? 0 : 1);
	memcpy(frame, reg_write, sizeof reg_write);
	n = image_bytes("2", "4", frame + sizeof reg_write, 4);
	i2ctransfer(bus, 0x70, frame, sizeof reg_write + n, 0, NULL);
	step("the driver reads i2ctransfer's register word: %d", run_argv(get_reg));

	run_argv(put_iram);
	memcpy(frame, iram_read, sizeof iram_read);
	i2ctransfer(bus, 0x71, frame, sizeof iram_read, 3002, theirs);
	capture(mine, sizeof mine, hex_iram);
	step("i2ctransfer reads the driver's IRAM image: %d", strcmp(theirs, mine) == 0 ? 0 : 1);
	memcpy(frame, iram_write, sizeof iram_write);
	n = image_bytes("4", "3002", frame + sizeof iram_write, 3002);
	i2ctransfer(bus, 0x71, frame, sizeof iram_write + n, 0, NULL);
	step("the driver reads i2ctransfer's IRAM image: %d", run_argv(get_iram));
}

/* Users issuing every kind of request while rmmod is tried over and over: refused every time. */
static void stress_while_rmmod(void)
{
	char *const argv[] = {"/laser_dev_test", "stress", "4", "60", "/stress-held", "/stress-done", NULL};
	char out[4096];
	int tries = 0, refused = 0;
	int status;
	pid_t stress;

	unlink("/stress-held");
	unlink("/stress-done");
	stress = start("/stress.out", argv);
	while (!exists("/stress-held") && waitpid(stress, &status, WNOHANG) == 0)
		;
	while (exists("/stress-held") && !exists("/stress-done")) {
		tries++;
		refused += rmmod("pmd_dev") != 0;
	}
	unlink("/stress-held");
	status = finish(stress);
	{
		FILE *f = fopen("/stress.out", "r");
		size_t len = f != NULL ? fread(out, 1, sizeof out - 1, f) : 0;

		if (f != NULL)
			fclose(f);
		out[len] = '\0';
		while (len > 0 && out[len - 1] == '\n')
			out[--len] = '\0';
	}
	step("stress: %d (%s)", status, out);
	step("rmmod during the stress refused every time: %d",
	     tries > 0 && tries == refused && file_has_line("/proc/modules", "pmd_dev ", NULL, NULL) ? 0 : 1);
	step("rmmod tried during the stress: %d times", tries);
}

/* The kernel log as busybox's dmesg prints it: without each record's <level>. */
static void dmesg(void)
{
	int size = klogctl(10 /* SYSLOG_ACTION_SIZE_BUFFER */, NULL, 0);
	char *buf;
	int len;
	int i;
	int line_start = 1;

	if (size <= 0)
		return;
	buf = malloc((size_t)size);
	if (buf == NULL)
		return;
	len = klogctl(3 /* SYSLOG_ACTION_READ_ALL */, buf, size);
	for (i = 0; i < len; i++) {
		if (line_start && buf[i] == '<') {
			int j = i + 1;

			while (j < len && buf[j] >= '0' && buf[j] <= '9')
				j++;
			if (j < len && buf[j] == '>') {
				i = j;
				line_start = 0;
				continue;
			}
		}
		putchar(buf[i]);
		line_start = buf[i] == '\n';
	}
	fflush(stdout);
	free(buf);
}

int main(void)
{
	static char peer[4096];
	char unaligned[32];
	long unaligned_before;
	char hung[64], runs[64], now[64], deliveries[64], callback_runs[64], pin[64], frames[64], digest[64];
	char bus[32];
	int console;
	int cycles;
	int i;

	mount("proc", "/proc", "proc", 0, NULL);
	mount("sys", "/sys", "sysfs", 0, NULL);
	mount("dev", "/dev", "devtmpfs", 0, NULL);
	mount("debugfs", "/sys/kernel/debug", "debugfs", 0, NULL);
	/* Everything the host checks goes out on the second serial line: the kernel's console has
	 * the first to itself and can never break into the middle of one of these lines. */
	console = open("/dev/ttyS1", O_WRONLY | O_NOCTTY);
	if (console >= 0) {
		dup2(console, 1);
		dup2(console, 2);
		if (console > 2)
			close(console);
	}
	setvbuf(stdout, NULL, _IOLBF, 0);
	/* A MIPS kernel emulates each unaligned access it traps, and counts them: the driver and the
	 * board must make none. */
	unaligned_before = strtol(first_line(UNALIGNED, unaligned, sizeof unaligned), NULL, 10);

	/* The kernel's hung-task detector, as its command line set it (none where it is not built in). */
	step("hung task timeout: %s",
	     first_line("/proc/sys/kernel/hung_task_timeout_secs", hung, sizeof hung)[0] != '\0' ? hung : "none");
	/* The board's log facility starts at the error level; the driver's debug lines are checked. */
	step("insmod pmd_board_sim: %d", insmod("/pmd_board_sim.ko", "log_level=3"));
	step("insmod pmd_dev: %d", insmod("/pmd_dev.ko", ""));
	step("laser_dev_test: %d", run("/laser_dev_test"));
	step("file_layout_test: %d", run("/file_layout_test"));
	run_added_tests();
	pmd_thread_stack();

	first_line(BOARD "/gpon_callback_runs", runs, sizeof runs);
	step("alarm raised: %d", write_file(BOARD "/alarm", "1\n"));
	for (i = 0; i < 400 && strcmp(first_line(BOARD "/gpon_callback_runs", now, sizeof now), runs) == 0; i++)
		sleep_ms(50);
	step("alarm: deliveries %s, callback runs %s, pin %s",
	     first_line(BOARD "/alarm_deliveries", deliveries, sizeof deliveries),
	     first_line(BOARD "/gpon_callback_runs", callback_runs, sizeof callback_runs),
	     first_line(BOARD "/alarm", pin, sizeof pin));
	step("bus: %s frames, digest %s", first_line(BOARD "/frames", frames, sizeof frames),
	     first_line(BOARD "/frames_digest", digest, sizeof digest));
	print_hex_of("calibration file", "/data/pmd_reg");
	/* The driver's log up to here is held against the other guest's too: what follows (stress,
	 * reloads) interleaves with the machine's timing. */
	write_file("/dev/kmsg", "vm: bus digest taken\n");

	i2c_dev_peer(bus, sizeof bus);

	/* The driver beside its peer, the same register read through i2c-dev, at the board's debug
	 * level and at its default, the error level. */
	{
		char *const short_run[] = {"/laser_dev_test", "peer", bus, "50", "2", NULL};
		char *const long_run[] = {"/laser_dev_test", "peer", bus, "200", "5", NULL};

		capture(peer, sizeof peer, short_run);
		step("%s at log level 3", peer);
		write_file(BOARD "/log_level", "0\n");
		capture(peer, sizeof peer, long_run);
		step("%s at log level 0", peer);
	}

	stress_while_rmmod();

	write_file(BOARD "/log_level", "3\n");
	step("rmmod pmd_dev: %d", rmmod("pmd_dev"));
	leftovers("rmmod");

	write_file(BOARD "/log_level", "0\n");
	for (cycles = 0; cycles < 50 && insmod("/pmd_dev.ko", "") == 0 && rmmod("pmd_dev") == 0; cycles++)
		;
	step("insmod and rmmod cycles: %d", cycles);
	leftovers("the cycles");

	/* A load that fails after it registered the device (its worker thread cannot be made, in the
	 * module's test build), with a user trying the device all the while: no open gets through. */
	{
		char *const opener_argv[] = {"/laser_dev_test", "open-during-load", "/load-done", NULL};
		pid_t opener;

		unlink("/load-done");
		opener = start(NULL, opener_argv);
		step("insmod of the test build, thread creation failing: %d",
		     insmod("/pmd_dev_faults.ko", "fail_thread_create_ms=1000"));
		close(open("/load-done", O_WRONLY | O_CREAT, 0644));
		step("open during the failing load: %d", finish(opener));
		leftovers("the failed load");
	}

	rmmod("i2c_dev");
	step("rmmod pmd_board_sim: %d", rmmod("pmd_board_sim"));
	/* The board's mailbox parameters: a data word past 63 is refused (EINVAL), a good one taken. */
	step("insmod pmd_board_sim mailbox_error=4@64: %d", insmod("/pmd_board_sim.ko", "mailbox_error=4@64"));
	step("insmod pmd_board_sim mailbox_error=0x4@1: %d",
	     insmod("/pmd_board_sim.ko", "mailbox_error=0x4@1 mailbox_stale=2"));
	rmmod("pmd_board_sim");
	if (access(UNALIGNED, F_OK) == 0)
		step("unaligned accesses emulated: %ld",
		     strtol(first_line(UNALIGNED, unaligned, sizeof unaligned), NULL, 10) - unaligned_before);
	step("dmesg begin");
	dmesg();
	step("dmesg end");
	sync();
	reboot(RB_POWER_OFF);
	/* A board that cannot power off resets, which ends qemu's run as well (-no-reboot). */
	reboot(RB_AUTOBOOT);
	return 0;
}
