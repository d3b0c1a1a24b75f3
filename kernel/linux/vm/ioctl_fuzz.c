// SPDX-License-Identifier: GPL-2.0-only
/* laser_dev fuzzed from user space as a system-call fuzzer would, in the test VM, with the
 * kernel's checkers (lockdep, KASAN, kmemleak, UBSAN) as the oracle: PROCESSES processes issue
 * requests of known, altered and unknown numbers whose records and buffers lie in mapped,
 * read-only, partly mapped and unmapped memory, with lengths and offsets at and around every
 * bound, while a thread of each process keeps taking one of its pages away and giving it back;
 * between requests they open and close descriptors (read-only ones too), raise the PMD's alarm,
 * change the driver's log level, and try to unload the driver, loading it again where that
 * succeeded. Each process runs for SECONDS or, given COUNT, for COUNT steps; the seed comes first
 * in the output, and a run of one process with the same seed and count replays its steps.
 *   ioctl_fuzz SECONDS PROCESSES SEED MODULE [COUNT]
 * MODULE is the driver's object, for the loads again. Prints a summary line and exits 0, or 1
 * when a process did not end (a request that never returned) or the driver cannot be loaded
 * again.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "driver/control/pmd_ioctl.h"

#define DEVICE "/dev/" PMD_DEV_NAME
#define ALARM "/sys/kernel/debug/pmd_board/alarm"
#define LOG_LEVEL "/sys/kernel/debug/pmd_log/level"
#define FW_IMAGE "/etc/pmd_fw_img.bin"
#define FW_SAMPLE "/tmp/pmd_fw_img.sample"
#define REG_FILE "/data/pmd_reg"
#define PROCESSES_MAX 16
#define FDS_MAX 4
#define PAGE 4096u

/* What every process counts, summed by the parent. */
struct counts {
	unsigned long long steps, requests, ok, failed, short_copies, errnos, opens, opens_failed, closes;
	unsigned long long rmmod_tries, rmmod_refused, rmmod_done, loads, loads_failed, alarms, log_levels;
	unsigned long long errno_seen[64];
};

static struct counts *shared; /* one per process, in memory the parent shares */
/* In memory the processes share: the process (1 + its number) that holds an unload's window, or
 * 0. While one does, the others close their descriptors and keep to what needs none, so that an
 * unload can go through while they race it with alarms, log levels and opens. */
static int *window;
static const char *module_path;

/* xorshift64*: a process's whole sequence follows from the seed. */
static uint64_t rng;
static uint64_t next(void)
{
	rng ^= rng >> 12;
	rng ^= rng << 25;
	rng ^= rng >> 27;
	return rng * 0x2545F4914F6CDD1DULL;
}
static uint32_t below(uint32_t n)
{
	return (uint32_t)(next() % n);
}

/* The process's pages, below 4 GiB where the record's 32-bit buf reaches them: two to use, the
 * second of which a thread takes away and gives back; one never mapped (a hole); one read-only;
 * one freed again, so that its address is unmapped. */
struct pages {
	uint8_t *rw;   /* two pages, read and write */
	uint8_t *gone; /* never accessible */
	uint8_t *ro;   /* read only */
	uint8_t *freed;
};
static struct pages pg;

static uint8_t *map_low(uintptr_t hint, size_t len, int prot)
{
	void *p = mmap((void *)hint, len, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);

	if (p == MAP_FAILED || (uintptr_t)p > 0xFFFFFFFFu - len) {
		fprintf(stderr, "ioctl_fuzz: cannot map %zu bytes at %#lx: %s\n", len, (unsigned long)hint,
			strerror(errno));
		exit(1);
	}
	return p;
}

static void map_pages(unsigned int process)
{
	const uintptr_t base = 0x30000000u + (uintptr_t)process * 0x100000u;

	pg.rw = map_low(base, 2 * PAGE, PROT_READ | PROT_WRITE);
	pg.gone = map_low(base + 2 * PAGE, PAGE, PROT_NONE);
	pg.ro = map_low(base + 3 * PAGE, PAGE, PROT_READ | PROT_WRITE);
	memset(pg.ro, 0x5A, PAGE);
	mprotect(pg.ro, PAGE, PROT_READ);
	pg.freed = map_low(base + 4 * PAGE, PAGE, PROT_READ | PROT_WRITE);
	munmap(pg.freed, PAGE);
}

/* The second read-write page away and back, as another thread of the caller may do. */
static volatile int stop_flipping;
static void *flipper(void *arg)
{
	uint64_t state = (uint64_t)(uintptr_t)arg | 1;

	while (!stop_flipping) {
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		mprotect(pg.rw + PAGE, PAGE, (state & 3) == 0 ? PROT_NONE : (state & 3) == 1 ? PROT_READ
											: PROT_READ | PROT_WRITE);
		usleep(200 + (unsigned int)(state % 800));
	}
	mprotect(pg.rw + PAGE, PAGE, PROT_READ | PROT_WRITE);
	return NULL;
}

/* An address for a record or a buffer of `size` bytes, of any kind of memory. */
static uintptr_t pick_address(size_t size)
{
	switch (below(12)) {
	case 0:
	case 1:
	case 2:
	case 3: /* mapped, first page */
		return (uintptr_t)pg.rw + below(PAGE - (size < PAGE ? size : 0));
	case 4: /* across into the page the thread flips */
		return (uintptr_t)pg.rw + PAGE - below((uint32_t)size + 8);
	case 5: /* across the end of the flipped page into the hole */
		return (uintptr_t)pg.gone - below((uint32_t)size + 8);
	case 6: /* read-only */
		return (uintptr_t)pg.ro + below(PAGE - 16);
	case 7: /* read-only, across into what was freed */
		return (uintptr_t)pg.freed - below((uint32_t)size + 8);
	case 8: /* unmapped */
		return (uintptr_t)pg.freed + below(PAGE);
	case 9: /* the first page, which no process has */
		return below(PAGE);
	case 10: /* past the end of a 32-bit user space, or of this one */
		return 0xFFFFFFFFu - below(64);
	default:
		return (uintptr_t)(uint32_t)next();
	}
}

static int in_memory(uintptr_t p, size_t n)
{
	return p >= (uintptr_t)pg.rw && p + n <= (uintptr_t)pg.rw + PAGE;
}

/* Every command, in number order (pmd_ioctl.h's list), and a few that differ from one in a bit. */
#define PMD_FUZZ_COMMAND(name) name,
static const unsigned int numbers[] = { PMD_IOCTL_EACH(PMD_FUZZ_COMMAND) };
#undef PMD_FUZZ_COMMAND
_Static_assert(sizeof(numbers) / sizeof(numbers[0]) == PMD_IOCTL_COUNT, "a number for every command");

static unsigned int pick_number(void)
{
	const uint32_t kind = below(20);

	if (kind < 13) /* the record commands most, where the copies and the backends are */
		return numbers[11 + below(9)];
	if (kind < 15)
		return numbers[below(PMD_IOCTL_COUNT)];
	if (kind < 17) /* a bit of the direction, size, type or number changed */
		return numbers[below(PMD_IOCTL_COUNT)] ^ (1u << below(32));
	if (kind < 19) /* the driver's type, any number, direction and size */
		return (below(4) << 30) | (below(0x4000) << 16) | (PMD_IOCTL_MAGIC << 8) | below(256);
	return (uint32_t)next();
}

/* Values at and around the bounds: the data buffer's 300, the file's 284, a chunk's 16, a word,
 * a record, and the 16-bit field's end. */
static uint16_t pick_len(void)
{
	static const uint16_t at[] = {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 15, 16, 17, 31, 32, 283, 284, 285,
				      298, 299, 300, 301, 302, 511, 512, 4095, 4096, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};

	return below(4) == 0 ? (uint16_t)next() : at[below(sizeof(at) / sizeof(at[0]))];
}

/* Offsets at the register blocks' ends, the mailboxes, the spaces' ends, odd ones; message ids
 * of both kinds and none. */
static uint16_t pick_offset(unsigned int cmd)
{
	static const uint16_t at[] = {0, 1, 2, 4, 0xEC, 0xF0, 0x100, 0x104, 0x118, 0x11C, 0x280, 0x288, 0x294,
				      0x298, 0x29C, 0x2A8, 0x2AC, 0x600, 0x6EC, 0x6F0, 0xFFC, 0x1000, 0x7FFC,
				      0x8000, 0xFFF0, 0xFFFC, 0xFFFD, 0xFFFF};

	if (cmd == PMD_IOCTL_GET_MSG || cmd == PMD_IOCTL_SET_MSG) {
		static const uint16_t ids[] = {0, 1, 7, 8, 127, 128, 129, 130, 255, 256, 0xFFFF};
		return below(3) == 0 ? (uint16_t)next() : ids[below(sizeof(ids) / sizeof(ids[0]))];
	}
	return below(4) == 0 ? (uint16_t)next() : at[below(sizeof(at) / sizeof(at[0]))];
}

static struct counts *mine;

static void count_result(long rc, int err)
{
	mine->requests++;
	if (rc == 0) {
		mine->ok++;
	} else if (rc > 0) {
		mine->short_copies++;
	} else if (err == EPERM) { /* the driver's own -1 */
		mine->failed++;
	} else {
		mine->errnos++;
		mine->errno_seen[err & 63]++;
	}
}

static void request(int fd)
{
	const unsigned int cmd = pick_number();
	const uintptr_t arg = pick_address(sizeof(pmd_ioctl_rec));
	const uint16_t len = pick_len();
	const uintptr_t buf = pick_address(len > PMD_IOCTL_DATA_MAX ? PMD_IOCTL_DATA_MAX : len);
	long rc;

	if (in_memory(arg, sizeof(pmd_ioctl_rec))) {
		pmd_ioctl_rec rec;

		rec.client = below(4) == 0 ? (uint8_t)next() : (uint8_t)below(3);
		rec.pad0 = (uint8_t)next();
		rec.offset = pick_offset(cmd);
		rec.len = len;
		rec.pad1 = (uint16_t)next();
		rec.buf = (pmd_ioctl_uaddr)(uintptr_t)(uint32_t)buf;
		memcpy((void *)arg, &rec, sizeof(rec));
	}
	if (in_memory(buf, 16)) /* what the writes send: bytes of the caller's */
		for (size_t i = 0; in_memory(buf + i, 1) && i < PMD_IOCTL_DATA_MAX; i++)
			((uint8_t *)buf)[i] = (uint8_t)next();
	/* A kernel address as the argument itself, now and then. */
	errno = 0;
	rc = ioctl(fd, cmd, below(64) == 0 ? (unsigned long)-4096L - below(4096) : (unsigned long)arg);
	count_result(rc, errno);
}

static long load_driver(void)
{
	const int fd = open(module_path, O_RDONLY | O_CLOEXEC);
	long rc;

	if (fd < 0)
		return -errno;
	rc = syscall(SYS_finit_module, fd, "", 0);
	rc = rc < 0 ? -errno : 0;
	close(fd);
	return rc;
}

static void copy_file(const char *from, const char *to)
{
	char chunk[4096];
	const int in = open(from, O_RDONLY | O_CLOEXEC);
	const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	ssize_t n;

	while (in >= 0 && out >= 0 && (n = read(in, chunk, sizeof(chunk))) > 0)
		if (write(out, chunk, (size_t)n) != n)
			break;
	if (in >= 0)
		close(in);
	if (out >= 0)
		close(out);
}

/* rmmod as the tool does it: refused at once while a descriptor is open anywhere. Where it went
 * through, the driver comes back: as it is, or, when the requests left files it cannot load from
 * (a firmware image of nothing, say), on the sample firmware and a fresh calibration file. */
static void try_rmmod(void)
{
	mine->rmmod_tries++;
	if (syscall(SYS_delete_module, "pmd_dev", O_NONBLOCK) != 0) {
		mine->rmmod_refused++;
		return;
	}
	mine->rmmod_done++;
	mine->loads++;
	if (load_driver() == 0)
		return;
	copy_file(FW_SAMPLE, FW_IMAGE);
	unlink(REG_FILE);
	if (load_driver() != 0 && load_driver() != -EEXIST)
		mine->loads_failed++;
}

static void write_text(const char *path, const char *text)
{
	const int fd = open(path, O_WRONLY | O_CLOEXEC);

	if (fd >= 0) {
		if (write(fd, text, strlen(text)) < 0) {
			/* the board refuses it while no driver has the line: counted as raised all the same */
		}
		close(fd);
	}
}

static void close_all(int *fds, int *open_fds)
{
	while (*open_fds > 0) {
		close(fds[--*open_fds]);
		mine->closes++;
	}
}

/* The window of an unload: the others stop holding the device, and this process tries to unload
 * it a few times over some milliseconds, and loads it again where an unload went through. */
static void unload_window(unsigned int process, int *fds, int *open_fds)
{
	int none = 0;

	if (!__atomic_compare_exchange_n(window, &none, (int)process + 1, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
		try_rmmod(); /* someone else's window: refused, or racing theirs */
		return;
	}
	close_all(fds, open_fds);
	for (int i = below(4); i < 6; i++) {
		usleep(5000 + below(20000));
		try_rmmod();
		if (below(3) == 0) {
			write_text(ALARM, "1");
			mine->alarms++;
		}
	}
	__atomic_store_n(window, 0, __ATOMIC_SEQ_CST);
}

static void run_process(unsigned int process, uint64_t seed, time_t deadline, unsigned long long count)
{
	int fds[FDS_MAX];
	int open_fds = 0;
	pthread_t thread;

	mine = &shared[process];
	rng = (seed ^ (0x9E3779B97F4A7C15ULL * (process + 1))) | 1;
	map_pages(process);
	pthread_create(&thread, NULL, flipper, (void *)(uintptr_t)(rng >> 1));
	while (count != 0 ? mine->steps < count : time(NULL) < deadline) {
		const uint32_t op = below(1000);

		mine->steps++;
		const int held = __atomic_load_n(window, __ATOMIC_SEQ_CST);

		if (held != 0 && held != (int)process + 1) { /* another's unload window */
			close_all(fds, &open_fds);
			if (op < 100) {
				write_text(ALARM, "1");
				mine->alarms++;
			} else if (op < 110) {
				try_rmmod();
			} else {
				usleep(1000);
			}
			continue;
		}
		if (open_fds == 0 || (op < 40 && open_fds < FDS_MAX)) {
			const int fd = open(DEVICE, (below(4) == 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC);

			if (fd >= 0) {
				fds[open_fds++] = fd;
				mine->opens++;
			} else {
				/* Unloaded by another process, which may be loading it again. */
				mine->opens_failed++;
				if (op < 100) {
					const long loaded = load_driver();

					mine->loads += loaded == 0;
					mine->loads_failed += loaded != 0 && loaded != -EEXIST && loaded != -EBUSY;
				}
			}
		} else if (op < 80) {
			const int at = (int)below((uint32_t)open_fds);

			close(fds[at]);
			fds[at] = fds[--open_fds];
			mine->closes++;
		} else if (op < 83) {
			/* With every descriptor of this process closed first, as often as not. */
			while (below(2) == 0 && open_fds > 0) {
				close(fds[--open_fds]);
				mine->closes++;
			}
			try_rmmod();
		} else if (op < 84) {
			unload_window(process, fds, &open_fds);
		} else if (op < 100) {
			write_text(ALARM, "1");
			mine->alarms++;
		} else if (op < 102) {
			static const char *const levels[] = {"-1", "0", "3"};

			write_text(LOG_LEVEL, levels[below(3)]);
			mine->log_levels++;
		} else {
			request(fds[below((uint32_t)open_fds)]);
		}
	}
	close_all(fds, &open_fds);
	stop_flipping = 1;
	pthread_join(thread, NULL);
}

static void add(struct counts *sum, const struct counts *c)
{
	const unsigned long long *from = (const unsigned long long *)c;
	unsigned long long *to = (unsigned long long *)sum;

	for (size_t i = 0; i < sizeof(*c) / sizeof(*from); i++)
		to[i] += from[i];
}

int main(int argc, char **argv)
{
	struct counts sum;
	struct timespec start, end;
	unsigned long long count;
	unsigned int processes;
	pid_t pids[PROCESSES_MAX];
	uint64_t seed;
	time_t deadline;
	int seconds, status = 0;

	if (argc < 5 || argc > 6) {
		fprintf(stderr, "usage: ioctl_fuzz SECONDS PROCESSES SEED MODULE [COUNT]\n");
		return 2;
	}
	seconds = atoi(argv[1]);
	processes = (unsigned int)atoi(argv[2]);
	seed = strtoull(argv[3], NULL, 0);
	module_path = argv[4];
	count = argc == 6 ? strtoull(argv[5], NULL, 0) : 0;
	if (processes < 1 || processes > PROCESSES_MAX) {
		fprintf(stderr, "ioctl_fuzz: 1 to %d processes\n", PROCESSES_MAX);
		return 2;
	}
	printf("ioctl_fuzz: seed %#llx, %u processes, %s %s\n", (unsigned long long)seed, processes,
	       count != 0 ? argv[5] : argv[1], count != 0 ? "steps each" : "s");
	fflush(stdout);
	shared = mmap(NULL, sizeof(*shared) * processes + sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
		      -1, 0);
	if (shared == MAP_FAILED)
		return 1;
	memset(shared, 0, sizeof(*shared) * processes + sizeof(int));
	window = (int *)(shared + processes);
	clock_gettime(CLOCK_MONOTONIC, &start);
	deadline = time(NULL) + seconds;
	for (unsigned int p = 0; p < processes; p++) {
		pids[p] = fork();
		if (pids[p] == 0) {
			run_process(p, seed, deadline, count);
			_exit(0);
		}
	}
	/* A request that never returns shows as a process that does not end. */
	for (unsigned int p = 0; p < processes; p++) {
		int st = 0;
		time_t waited = 0;

		while (waitpid(pids[p], &st, WNOHANG) == 0) {
			if (count == 0 && time(NULL) > deadline + 60 && waited++ == 0) {
				printf("ioctl_fuzz: process %u did not end within 60 s of its time\n", p);
				status = 1;
				break;
			}
			usleep(100000);
		}
		if (WIFSIGNALED(st)) {
			printf("ioctl_fuzz: process %u ended by signal %d\n", p, WTERMSIG(st));
			status = 1;
		}
	}
	clock_gettime(CLOCK_MONOTONIC, &end);
	memset(&sum, 0, sizeof(sum));
	for (unsigned int p = 0; p < processes; p++) {
		add(&sum, &shared[p]);
		printf("ioctl_fuzz: process %u: %llu steps\n", p, shared[p].steps);
	}
	printf("ioctl_fuzz: %llu requests (%llu ok, %llu failed by the driver, %llu short copies, %llu errnos:",
	       sum.requests, sum.ok, sum.failed, sum.short_copies, sum.errnos);
	for (int e = 0; e < 64; e++)
		if (sum.errno_seen[e] != 0)
			printf(" %s %llu", strerrorname_np(e) != NULL ? strerrorname_np(e) : "?", sum.errno_seen[e]);
	printf("), %llu opens (%llu refused), %llu closes, %llu rmmod tries (%llu refused, %llu done), %llu loads again"
	       " (%llu failed), %llu alarms, %llu log levels, %u processes, %.1f s\n",
	       sum.opens, sum.opens_failed, sum.closes, sum.rmmod_tries, sum.rmmod_refused, sum.rmmod_done, sum.loads,
	       sum.loads_failed, sum.alarms, sum.log_levels, processes,
	       (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9);
	/* The driver must be there at the end, whatever the unloads did. */
	if (access(DEVICE, F_OK) != 0 && load_driver() != 0) {
		copy_file(FW_SAMPLE, FW_IMAGE);
		unlink(REG_FILE);
		if (load_driver() != 0) {
			printf("ioctl_fuzz: the driver cannot be loaded again\n");
			status = 1;
		}
	}
	return status;
}
