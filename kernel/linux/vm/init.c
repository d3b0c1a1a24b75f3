// SPDX-License-Identifier: GPL-2.0-only
/* The test VM's init for a guest without a shell (the big-endian MIPS one: Debian has no
 * busybox for it). It takes the same steps as the shell init beside it (and its device-model)
 * and prints the same "vm: ..." lines, so that the host checks both guests alike: load the board
 * and the driver, run the user programs on laser_dev, raise the PMD's alarm, report what the bus
 * and the calibration file hold, unload, look for what is left, dump the kernel log, run pmdctl's
 * comparison script on a fresh load where the guest has pmdctl (its checks need a shell); then
 * run the driver again on the board support of the device model, with the module loads the shell
 * guest leaves to modprobe done by hand (this guest has none); power off. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/klog.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define BOARD "/sys/kernel/debug/pmd_board"
#define LOG_LEVEL "/sys/kernel/debug/pmd_log/level"
#define CALLBACK_RUNS "/sys/kernel/debug/pmd_gpon/callback_runs"
#define BSP "/sys/bus/i2c/drivers/pmd_bsp"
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

/* As busybox's insmod and rmmod do it and report it: 0, or the errno of the refusal. busybox's
 * insmod tries finit_module first and, when that fails, init_module with the file's bytes, so a
 * module whose init fails runs it twice; so does this one, and both guests' logs hold the same. */
static int insmod(const char *path, const char *params)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	struct stat st;
	char *image;
	int rc;

	if (fd < 0)
		return errno;
	if (syscall(SYS_finit_module, fd, params, 0) == 0) {
		close(fd);
		return 0;
	}
	rc = errno;
	image = fstat(fd, &st) == 0 ? malloc((size_t)st.st_size) : NULL;
	if (image != NULL && read(fd, image, (size_t)st.st_size) == st.st_size)
		rc = syscall(SYS_init_module, image, (unsigned long)st.st_size, params) == 0 ? 0 : errno;
	free(image);
	close(fd);
	return rc;
}

static int rmmod(const char *name)
{
	return syscall(SYS_delete_module, name, O_NONBLOCK) == 0 ? 0 : errno;
}

/* A module of the guest's root, /NAME.ko. */
static const char *extra(const char *name)
{
	static char path[2][256];
	static int which;

	which = !which;
	snprintf(path[which], sizeof path[which], "/%s.ko", name);
	return path[which];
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

/* rmmod as a user tries it again: refused while something holds the module for a moment (an
 * alarm's callback still running holds the driver), so tried for up to 5 s; its last result. */
static int unload(const char *name)
{
	int rc, i;

	for (i = 0; (rc = rmmod(name)) == EWOULDBLOCK && i < 100; i++)
		sleep_ms(50);
	return rc;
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

/* The kernel log as busybox's dmesg -c prints it: without each record's <level>; then cleared. */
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
	klogctl(5 /* SYSLOG_ACTION_CLEAR */, NULL, 0);
}

/* A file's bytes copied to another file, or to stdout for a null `to`: 0, or -1. */
static int copy_file(const char *from, const char *to)
{
	char buf[4096];
	ssize_t got;
	int in = open(from, O_RDONLY | O_CLOEXEC);
	int out = to != NULL ? open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : 1;
	int rc = in >= 0 && out >= 0 ? 0 : -1;

	while (rc == 0 && (got = read(in, buf, sizeof buf)) > 0) {
		if (write(out, buf, (size_t)got) != got)
			rc = -1;
	}
	if (in >= 0)
		close(in);
	if (to != NULL && out >= 0)
		close(out);
	return rc;
}

/* pmdctl, where the guest has it, as the shell init runs it: the comparison script on a fresh
 * load with a fresh calibration file and the sample firmware, after everything else, its two
 * streams printed between "vm: compare STREAM begin" and "end". */
static void pmdctl_compare(void)
{
	pid_t child;
	int status = 127;
	int rc;

	if (access("/pmdctl", X_OK) != 0)
		return;
	copy_file("/tmp/pmd_fw_img.sample", "/etc/pmd_fw_img.bin");
	unlink("/data/pmd_reg");
	write_file(LOG_LEVEL, "3\n");
	rc = insmod("/pmd_board_hw.ko", "");
	if (rc == 0)
		rc = insmod("/pmd_board_sim.ko", "");
	if (rc == 0)
		rc = insmod(extra("pmd_dev"), "");
	step("pmdctl insmod: %d", rc);
	child = fork();
	if (child == 0) {
		int out = open("/tmp/compare.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
		int err = open("/tmp/compare.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);

		if (out < 0 || err < 0 || chdir("/") != 0)
			_exit(127);
		dup2(out, 1);
		dup2(err, 2);
		execl("/pmdctl", "/pmdctl", "-k", "--script", "compare.pmd", (char *)NULL);
		_exit(127);
	}
	if (child > 0 && waitpid(child, &status, 0) == child)
		status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	step("pmdctl compare: %d", status);
	step("compare stdout begin");
	copy_file("/tmp/compare.out", NULL);
	step("compare stdout end");
	step("compare stderr begin");
	copy_file("/tmp/compare.err", NULL);
	step("compare stderr end");
	rc = rmmod("pmd_dev");
	if (rc == 0)
		rc = rmmod("pmd_board_sim");
	if (rc == 0)
		rc = rmmod("pmd_board_hw");
	step("pmdctl rmmod: %d", rc);
}

/* A program with its arguments started in the background, its standard output to the file out
 * (when given); its pid, or -1. */
static pid_t start(char *const argv[], const char *out)
{
	pid_t child = fork();

	if (child == 0) {
		if (out != NULL) {
			int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);

			if (fd < 0)
				_exit(127);
			dup2(fd, 1);
			close(fd);
		}
		execv(argv[0], argv);
		_exit(127);
	}
	return child;
}

/* The exit status of a program started, as a shell's $? gives it. */
static int finish(pid_t child)
{
	int status;

	if (child < 0 || waitpid(child, &status, 0) != child)
		return 127;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static int run_args(char *const argv[])
{
	return finish(start(argv, NULL));
}

static int exists(const char *path)
{
	struct stat st;

	return stat(path, &st) == 0;
}

static int make_file(const char *path)
{
	int fd = open(path, O_WRONLY | O_CREAT, 0600);

	return fd >= 0 ? close(fd) : -1;
}

/* Waits until the worker thread has run and sleeps in its wait, so that its stop request finds it
 * there and its line is written: a thread stopped before it first ran never runs at all. */
static void thread_asleep(void)
{
	for (;;) {
		struct dirent **names;
		int n = scandir("/proc", &names, NULL, NULL);
		int found = 0;
		int i;

		for (i = 0; i < n; i++) {
			char path[300], line[256];

			snprintf(path, sizeof path, "/proc/%s/stat", names[i]->d_name);
			if (!found && names[i]->d_name[0] >= '0' && names[i]->d_name[0] <= '9' &&
			    strstr(first_line(path, line, sizeof line), "(pmd_thread) S ") != NULL)
				found = 1;
			free(names[i]);
		}
		if (n >= 0)
			free(names);
		if (found)
			return;
	}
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
	if (file_has_line("/proc/interrupts", NULL, NULL, "pmd-alarm"))
		step("left: interrupt, after %s", after);
}

/* The number of the i2c-dev bus of the board's adapter, in bus; 0 when there is one. */
static int pmd_board_bus(char *bus, size_t size)
{
	struct dirent **names;
	char path[300], name[64];
	int n = scandir("/sys/class/i2c-dev", &names, NULL, by_name);
	int found = 1;
	int i;

	bus[0] = '\0';
	for (i = 0; i < n; i++) {
		snprintf(path, sizeof path, "/sys/class/i2c-dev/%s/name", names[i]->d_name);
		if (found && strncmp(names[i]->d_name, "i2c-", 4) == 0 &&
		    strcmp(first_line(path, name, sizeof name), "pmd-board") == 0) {
			snprintf(bus, size, "%s", names[i]->d_name + 4);
			found = 0;
		}
		free(names[i]);
	}
	if (n >= 0)
		free(names);
	return found;
}

/* The steps of the shell init after the bus and the calibration file are reported: i2c-dev beside
 * the driver (laser_dev_test's I2C_RDWR client stands in for busybox's i2ctransfer, with the same
 * frames), the peer, the stress with rmmod tried, the unload and 50 more cycles, and a load that
 * fails while a user tries the device. */
static void with_i2c_dev_peer_and_reloads(void)
{
	char bus[16], out[256], peer[256], held[16];
	int tries = 0, refused = 0, cycles = 0, rc, i;
	pid_t child;

	step("insmod i2c-dev: %d", insmod("/lib/modules/i2c-dev.ko", ""));
	step("i2c-dev bus of pmd-board: %d", pmd_board_bus(bus, sizeof bus));
	run_args((char *const[]){"/laser_dev_test", "put", "0", "0x100", "1", "4", NULL});
	step("i2ctransfer reads the driver's register word: %d",
	     run_args((char *const[]){"/laser_dev_test", "i2c-get", bus, "0", "0x100", "1", "4", NULL}));
	run_args((char *const[]){"/laser_dev_test", "i2c-put", bus, "0", "0x100", "2", "4", NULL});
	step("the driver reads i2ctransfer's register word: %d",
	     run_args((char *const[]){"/laser_dev_test", "get", "0", "0x100", "2", "4", NULL}));
	run_args((char *const[]){"/laser_dev_test", "put", "1", "0", "3", "3002", NULL});
	step("i2ctransfer reads the driver's IRAM image: %d",
	     run_args((char *const[]){"/laser_dev_test", "i2c-get", bus, "1", "0", "3", "3002", NULL}));
	run_args((char *const[]){"/laser_dev_test", "i2c-put", bus, "1", "0", "4", "3002", NULL});
	step("the driver reads i2ctransfer's IRAM image: %d",
	     run_args((char *const[]){"/laser_dev_test", "get", "1", "0", "4", "3002", NULL}));

	/* 1000 requests at each level, as the shell init measures them. */
	finish(start((char *const[]){"/laser_dev_test", "peer", bus, "200", "5", NULL}, "/tmp/peer.out"));
	step("%s at log level 3", first_line("/tmp/peer.out", peer, sizeof peer));
	write_file(LOG_LEVEL, "0\n");
	finish(start((char *const[]){"/laser_dev_test", "peer", bus, "200", "5", NULL}, "/tmp/peer.out"));
	step("%s at log level 0", first_line("/tmp/peer.out", peer, sizeof peer));

	unlink("/tmp/stress-held");
	unlink("/tmp/stress-done");
	child = start((char *const[]){"/laser_dev_test", "stress", "4", "60", "/tmp/stress-held", "/tmp/stress-done",
				      NULL},
		      "/tmp/stress.out");
	while (!exists("/tmp/stress-held") && waitpid(child, NULL, WNOHANG) == 0)
		;
	while (exists("/tmp/stress-held") && !exists("/tmp/stress-done")) {
		tries++;
		if (rmmod("pmd_dev") != 0)
			refused++;
	}
	unlink("/tmp/stress-held");
	rc = finish(child);
	step("stress: %d (%s)", rc, first_line("/tmp/stress.out", out, sizeof out));
	step("rmmod during the stress refused every time: %d",
	     tries > 0 && tries == refused && file_has_line("/proc/modules", "pmd_dev ", NULL, NULL) ? 0 : 1);
	step("rmmod tried during the stress: %d times", tries);

	/* An unload while the alarm's callback is inside its acknowledge, which the chip holds on
	 * the wire: refused while the callback runs, through once it has returned. */
	write_file(LOG_LEVEL, "3\n");
	write_file(BOARD "/hold_alarm_ack", "1\n");
	write_file(BOARD "/alarm", "1\n");
	for (i = 0; i < 100 && strcmp(first_line(BOARD "/hold_alarm_ack", held, sizeof held), "2") != 0; i++)
		sleep_ms(50);
	step("alarm acknowledge held on the wire: %s", first_line(BOARD "/hold_alarm_ack", held, sizeof held));
	step("rmmod while the alarm's callback runs: %d", rmmod("pmd_dev") != 0);
	write_file(BOARD "/hold_alarm_ack", "0\n");
	step("rmmod pmd_dev: %d", unload("pmd_dev"));
	leftovers("rmmod");

	write_file(LOG_LEVEL, "0\n");
	while (cycles < 50 && insmod(extra("pmd_dev"), "") == 0) {
		thread_asleep();
		if (rmmod("pmd_dev") != 0)
			break;
		cycles++;
	}
	step("insmod and rmmod cycles: %d", cycles);
	leftovers("the cycles");

	unlink("/tmp/load-done");
	child = start((char *const[]){"/laser_dev_test", "open-during-load", "/tmp/load-done", NULL}, NULL);
	step("insmod of the test build, thread creation failing: %d",
	     insmod("/pmd_dev_faults.ko", "fail_thread_create_ms=1000"));
	make_file("/tmp/load-done");
	step("open during the failing load: %d", finish(child));
	leftovers("the failed load");
	step("insmod of the test build, device creation failing: %d",
	     insmod("/pmd_dev_faults.ko", "fail_device_create=1"));
	leftovers("the load failing at its device");
	step("insmod of the test build, its self-tests: %d", insmod("/pmd_dev_faults.ko", "glue_selftest=1"));
	step("rmmod of the test build: %d", rmmod("pmd_dev"));
	rmmod("i2c_dev");
}

/* The alarm raised, delivered, and acknowledged by the driver's callback (the pin low again); what
 * the chip saw on its bus and what the calibration file holds, for the host to hold against a
 * guest of another architecture and the other way of running. prefix names the way in the lines. */
static void alarm_and_digest(const char *prefix)
{
	char runs[64], now[64], deliveries[64], callback_runs[64], pin[64], frames[64], digest[64], label[64], mark[96];
	int i;

	first_line(CALLBACK_RUNS, runs, sizeof runs);
	step("%salarm raised: %d", prefix, write_file(BOARD "/alarm", "1\n"));
	for (i = 0; i < 400 && strcmp(first_line(CALLBACK_RUNS, now, sizeof now), runs) == 0; i++)
		sleep_ms(50);
	step("%salarm: deliveries %s, callback runs %s, pin %s", prefix,
	     first_line(BOARD "/alarm_deliveries", deliveries, sizeof deliveries),
	     first_line(CALLBACK_RUNS, callback_runs, sizeof callback_runs), first_line(BOARD "/alarm", pin, sizeof pin));
	step("%sbus: %s frames, digest %s", prefix, first_line(BOARD "/frames", frames, sizeof frames),
	     first_line(BOARD "/frames_digest", digest, sizeof digest));
	snprintf(label, sizeof label, "%scalibration file", prefix);
	print_hex_of(label, "/data/pmd_reg");
	/* The driver's log up to here is held against the other guest's too: what follows (stress,
	 * reloads) interleaves with the machine's timing. */
	snprintf(mark, sizeof mark, "vm: %sbus digest taken\n", prefix);
	write_file("/dev/kmsg", mark);
}

static int standins(void)
{
	int rc = insmod(extra("pmd_log_standin"), "log_level=3");

	if (rc == 0)
		rc = insmod(extra("pmd_gpon_standin"), "");
	if (rc == 0)
		rc = insmod(extra("pmd_datapath_standin"), "");
	return rc;
}

static int rmmod_standins(void)
{
	int rc = rmmod("pmd_datapath_standin");

	if (rc == 0)
		rc = rmmod("pmd_gpon_standin");
	if (rc == 0)
		rc = rmmod("pmd_log_standin");
	return rc;
}

/* The I2C client named gpon-pmd, as "BUS-ADDR" in client; 0 when there is one. */
static int pmd_client(char *client, size_t size)
{
	struct dirent **names;
	char path[300], name[64];
	int n = scandir("/sys/bus/i2c/devices", &names, NULL, by_name);
	int found = 1;
	int i;

	client[0] = '\0';
	for (i = 0; i < n; i++) {
		snprintf(path, sizeof path, "/sys/bus/i2c/devices/%s/name", names[i]->d_name);
		if (found && strcmp(first_line(path, name, sizeof name), "gpon-pmd") == 0) {
			snprintf(client, size, "%s", names[i]->d_name);
			found = 0;
		}
		free(names[i]);
	}
	if (n >= 0)
		free(names);
	return found;
}

/* The driver loaded by hand, as the shell guest's pmd_bsp asks modprobe for it, and its device. */
static int driver_up(void)
{
	int rc = insmod(extra("pmd_dev"), "");

	if (rc == 0 && access("/dev/laser_dev", F_OK) != 0)
		mknod("/dev/laser_dev", S_IFCHR | 0600, makedev(239, 0));
	return rc;
}

/* The shell guest's device-model, step for step. */
static void device_model(void)
{
	char client[300], path[400], text[400], bus[300], second[320];
	int cycles = 0;

	copy_file("/tmp/pmd_fw_img.sample", "/etc/pmd_fw_img.bin");
	unlink("/data/pmd_reg");
	step("device model: the log facility at level 3: %d", standins());
	step("device model: insmod pmd_board_hw pmd_node=1: %d", insmod("/pmd_board_hw.ko", "pmd_node=1"));
	step("device model: the PMD's client: %d", pmd_client(client, sizeof client));
	snprintf(path, sizeof path, "/sys/bus/i2c/devices/%s/of_node/compatible", client);
	if (exists(path)) {
		char node[PATH_MAX];

		snprintf(text, sizeof text, "/sys/bus/i2c/devices/%s/of_node", client);
		if (realpath(text, node) == NULL)
			snprintf(node, sizeof node, "?");
		step("device model: the PMD's client from the device tree: %s, %s",
		     strncmp(node, "/sys/firmware/devicetree/base", 29) == 0 ? node + 29 : node,
		     first_line(path, text, sizeof text));
	} else {
		snprintf(path, sizeof path, "/sys/bus/i2c/devices/%s/modalias", client);
		step("device model: the PMD's client from a software node: %s", first_line(path, text, sizeof text));
	}
	step("device model: pmd_bsp loaded: %d (insmod)", insmod(extra("pmd_bsp"), "load_driver=0"));
	snprintf(path, sizeof path, BSP "/%s", client);
	step("device model: pmd_bsp bound to the PMD: %d", exists(path) ? 0 : 1);
	step("device model: pmd_dev up: %d (insmod)", driver_up());
	step("device model: laser_dev_test: %d", run("/laser_dev_test"));
	step("device model: file_layout_test: %d", run("/file_layout_test"));
	alarm_and_digest("device model: ");

	step("device model: insmod pmd_board_sim beside pmd_bsp: %d", insmod("/pmd_board_sim.ko", ""));
	snprintf(bus, sizeof bus, "%.*s", (int)strcspn(client, "-"), client);
	snprintf(path, sizeof path, "/sys/bus/i2c/devices/i2c-%s/new_device", bus);
	write_file(path, "gpon-pmd 0x50\n");
	snprintf(second, sizeof second, "%s-0050", bus);
	snprintf(path, sizeof path, "/sys/bus/i2c/devices/%s", second);
	snprintf(text, sizeof text, BSP "/%s", second);
	step("device model: a second PMD left unbound: %d", exists(path) && !exists(text) ? 0 : 1);
	snprintf(path, sizeof path, "/sys/bus/i2c/devices/i2c-%s/delete_device", bus);
	write_file(path, "0x50\n");

	step("device model: rmmod pmd_bsp while pmd_dev is loaded: %d", rmmod("pmd_bsp") != 0);
	step("device model: unbind under the driver: %d", write_file(BSP "/unbind", client));
	step("device model: a request with nothing bound: %d",
	     run_args((char *const[]){"/laser_dev_test", "get", "0", "0x100", "1", "4", NULL}));
	step("device model: the alarm interrupt with nothing bound: %d",
	     file_has_line("/proc/interrupts", NULL, NULL, "pmd-alarm") ? 0 : 1);
	step("device model: rmmod pmd_dev with nothing bound: %d", rmmod("pmd_dev"));
	step("device model: insmod pmd_dev with nothing bound: %d", insmod(extra("pmd_dev"), ""));
	step("device model: bind: %d", write_file(BSP "/bind", client));
	step("device model: pmd_dev up again: %d (insmod)", driver_up());
	step("device model: rmmod pmd_dev: %d", rmmod("pmd_dev"));
	step("device model: rmmod pmd_bsp: %d", rmmod("pmd_bsp"));
	leftovers("the device model's unload");

	write_file(LOG_LEVEL, "0\n");
	while (cycles < 20 && insmod(extra("pmd_bsp"), "load_driver=0") == 0 && driver_up() == 0) {
		thread_asleep();
		if (rmmod("pmd_dev") != 0 || write_file(BSP "/unbind", client) != 0 ||
		    write_file(BSP "/bind", client) != 0 || driver_up() != 0)
			break;
		thread_asleep();
		if (rmmod("pmd_dev") != 0 || rmmod("pmd_bsp") != 0)
			break;
		cycles++;
	}
	step("device model: bind and unbind, load and unload cycles: %d", cycles);
	leftovers("the device model's cycles");
	step("device model: rmmod pmd_board_hw: %d", rmmod("pmd_board_hw"));
	step("device model: rmmod the stand-ins: %d", rmmod_standins());
	step("device model: dmesg begin");
	dmesg();
	step("device model: dmesg end");
}

int main(void)
{
	char unaligned[32];
	long unaligned_before;
	char hung[64];
	int console;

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
	/* The sample firmware as the guest got it, for pmdctl's fresh load at the end. */
	copy_file("/etc/pmd_fw_img.bin", "/tmp/pmd_fw_img.sample");
	/* The stand-ins for the GPON stack, data path and log facility, which both ways use. The log
	 * facility starts at the error level; the driver's debug lines are checked. */
	step("insmod the stand-ins: %d", standins());
	/* The virtual board's hardware with its bare bus, and its board-support exports. */
	step("insmod pmd_board_hw: %d", insmod("/pmd_board_hw.ko", ""));
	step("insmod pmd_board_sim: %d", insmod("/pmd_board_sim.ko", ""));
	step("insmod pmd_dev: %d", insmod(extra("pmd_dev"), ""));
	if (access("/dev/laser_dev", F_OK) != 0)
		mknod("/dev/laser_dev", S_IFCHR | 0600, makedev(239, 0));
	step("laser_dev_test: %d", run("/laser_dev_test"));
	step("file_layout_test: %d", run("/file_layout_test"));
	pmd_thread_stack();
	alarm_and_digest("");
	run_added_tests();
	with_i2c_dev_peer_and_reloads();
	/* The hardware stays while its board support is loaded: the support holds its lines. */
	step("rmmod pmd_board_hw before pmd_board_sim: %d", rmmod("pmd_board_hw") != 0);
	step("rmmod pmd_board_sim: %d", rmmod("pmd_board_sim"));
	step("rmmod pmd_board_hw: %d", rmmod("pmd_board_hw"));
	/* The chip's mailbox parameters: a data word past 63 is refused (EINVAL), a good one taken. */
	step("insmod pmd_board_hw mailbox_error=4@64: %d", insmod("/pmd_board_hw.ko", "mailbox_error=4@64"));
	step("insmod pmd_board_hw mailbox_error=0x4@1: %d",
	     insmod("/pmd_board_hw.ko", "mailbox_error=0x4@1 mailbox_stale=2"));
	rmmod("pmd_board_hw");
	step("dmesg begin");
	dmesg();
	step("dmesg end");
	pmdctl_compare();
	step("rmmod the stand-ins: %d", rmmod_standins());
	klogctl(5 /* SYSLOG_ACTION_CLEAR */, NULL, 0);
	device_model();
	if (access(UNALIGNED, F_OK) == 0)
		step("unaligned accesses emulated: %ld",
		     strtol(first_line(UNALIGNED, unaligned, sizeof unaligned), NULL, 10) - unaligned_before);
	sync();
	reboot(RB_POWER_OFF);
	/* A board that cannot power off resets, which ends qemu's run as well (-no-reboot). */
	reboot(RB_AUTOBOOT);
	return 0;
}
