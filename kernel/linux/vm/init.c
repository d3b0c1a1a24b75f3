// SPDX-License-Identifier: GPL-2.0
/* The test VM's init for a guest without a shell (the big-endian MIPS one: Debian has no
 * busybox for it). It takes the same steps as the shell init beside it and prints the same
 * "vm: ..." lines, so that the host checks both guests alike: load the board and the driver, run
 * the user programs on laser_dev, raise the PMD's alarm, report what the bus and the calibration
 * file hold, unload, look for what is left, dump the kernel log, power off. */
#define _GNU_SOURCE
#include <dirent.h>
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
#include <sys/sysmacros.h>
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
	char unaligned[32];
	long unaligned_before;
	char hung[64], runs[64], now[64], deliveries[64], callback_runs[64], pin[64], frames[64], digest[64];
	int console;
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
	if (access("/dev/laser_dev", F_OK) != 0)
		mknod("/dev/laser_dev", S_IFCHR | 0600, makedev(239, 0));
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

	step("rmmod pmd_dev: %d", rmmod("pmd_dev"));
	if (file_has_line("/proc/modules", "pmd_dev ", NULL, NULL))
		step("left: module pmd_dev");
	if (file_has_line("/proc/devices", NULL, " laser_dev", NULL))
		step("left: device laser_dev");
	if (file_has_line("/proc/interrupts", NULL, NULL, "pmd"))
		step("left: interrupt");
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
