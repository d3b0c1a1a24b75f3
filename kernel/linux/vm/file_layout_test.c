// SPDX-License-Identifier: GPL-2.0-only
/* The driver's two files under layouts someone else made, in the test VM: links at the temporary
 * name and at the file (chains of them as long as the kernel follows, a name past them longer
 * than 256 bytes, a link another user planted in a sticky directory), special files and a
 * directory in the file's place, a directory only root may write, a full filesystem. For each, a
 * write of the file through laser_dev: its result, and that nothing changed under /data, /etc
 * and /outside but the file the write was for (and its temporary name, which must be gone). Then
 * the files are the system's: a caller in a chroot or a mount namespace of its own, with files
 * of its own at the same names, reads and replaces the system's. Prints "ok NAME" or "FAIL NAME:
 * why"; the driver's lines are checked in the kernel log by the host. Both files are put back as
 * they were at the end. The exit status is the number of failures.
 *
 * The record carries 32-bit user addresses: every buffer handed to the driver is static. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/control/pmd_ioctl.h"
#include "driver/core/pmd_module.h"
#include "driver/regfile/pmd_file.h"

#define DEVICE "/dev/" PMD_DEV_NAME
#define SNAPSHOT_MAX 65536
#define SAVED_MAX 65536

static int failures;
static pmd_ioctl_rec record;
static uint8_t data[PMD_IOCTL_DATA_MAX];

struct client {
	uint8_t number;
	const char *name;
	const char *path;
	const char *dir;
	const char *temp;
};

static const struct client clients[] = {
	{0, "REG", PMD_REG_FILE_PATH, "/data", "/data/.pmd_reg.new"},
	{1, "IRAM", PMD_FW_IMAGE_PATH, "/etc", "/etc/.pmd_fw_img.bin.new"},
};

static void check(int ok, const char *client, const char *name, const char *why)
{
	if (ok)
		printf("ok file layout %s: %s\n", client, name);
	else {
		printf("FAIL file layout %s: %s: %s\n", client, name, why);
		failures++;
	}
	fflush(stdout);
}

/* One line per name under dir, without following links: name, mode, and the bytes' sum or the
 * link's text; names in `skip` are left out. */
static void walk(const char *dir, char *out, size_t *used, const char *skip1, const char *skip2)
{
	DIR *d = opendir(dir);
	struct dirent *e;

	if (d == NULL)
		return;
	while ((e = readdir(d)) != NULL) {
		char name[512], text[256] = "";
		struct stat st;

		if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
			continue;
		snprintf(name, sizeof name, "%s/%s", dir, e->d_name);
		if ((skip1 && strcmp(name, skip1) == 0) || (skip2 && strcmp(name, skip2) == 0) || lstat(name, &st) != 0)
			continue;
		if (S_ISLNK(st.st_mode)) {
			ssize_t n = readlink(name, text, sizeof text - 1);
			text[n > 0 ? n : 0] = '\0';
		} else if (S_ISREG(st.st_mode)) {
			unsigned long sum = 0;
			int c;
			FILE *f = fopen(name, "rb");
			while (f != NULL && (c = fgetc(f)) != EOF)
				sum = sum * 31 + (unsigned)c;
			if (f != NULL)
				fclose(f);
			snprintf(text, sizeof text, "%lu", sum);
		}
		*used += (size_t)snprintf(out + *used, SNAPSHOT_MAX - *used, "%s %o %lld %s\n", name, (unsigned)st.st_mode,
					  (long long)st.st_size, text);
		if (S_ISDIR(st.st_mode))
			walk(name, out, used, skip1, skip2);
	}
	closedir(d);
}

static void snapshot(char *out, const char *skip1, const char *skip2)
{
	size_t used = 0;

	out[0] = '\0';
	walk("/data", out, &used, skip1, skip2);
	walk("/etc", out, &used, skip1, skip2);
	walk("/outside", out, &used, skip1, skip2);
}

static void put(const char *path, const char *text)
{
	FILE *f = fopen(path, "wb");

	if (f != NULL) {
		fputs(text, f);
		fclose(f);
	}
}

static int holds_data(const char *path)
{
	static uint8_t got[PMD_IOCTL_DATA_MAX + 1];
	FILE *f = fopen(path, "rb");
	size_t n;

	if (f == NULL)
		return 0;
	n = fread(got, 1, sizeof got, f);
	fclose(f);
	return n == sizeof data && memcmp(got, data, sizeof data) == 0;
}

/* Three directories deep below a client's directory, a name of more than 300 bytes. */
#define LONG_PART(ch) ch ch ch ch ch ch ch ch ch ch
#define LONG_DIR_1 LONG_PART("aaaaaaaaaa")
#define LONG_DIR_2 LONG_PART("bbbbbbbbbb")
#define LONG_DIR_3 LONG_PART("cccccccccc")
#define LONG_DIR LONG_DIR_1 "/" LONG_DIR_2 "/" LONG_DIR_3

static void clear(const struct client *c)
{
	static const char *const names[] = {"victim", "real", "somedir", "created", "nowhere", "sticky/planted", "sticky",
					    LONG_DIR "/real", LONG_DIR, LONG_DIR_1 "/" LONG_DIR_2, LONG_DIR_1};
	char name[512];

	chmod(c->dir, 0755);
	unlink(c->path);
	rmdir(c->path);
	unlink(c->temp);
	for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
		snprintf(name, sizeof name, "%s/%s", c->dir, names[i]);
		unlink(name);
		rmdir(name);
	}
	for (int i = 1; i <= 40; i++) {
		snprintf(name, sizeof name, "%s/l%d", c->dir, i);
		unlink(name);
	}
}

/* A chain of n links from the client's file to DIR/real: the file's name, then l1, l2, ... */
static void chain(const struct client *c, int n, char *lands, size_t size)
{
	char name[128], text[16];

	snprintf(lands, size, "%s/real", c->dir);
	put(lands, "the real file");
	for (int i = 0; i < n; i++) {
		if (i == n - 1)
			snprintf(text, sizeof text, "real");
		else
			snprintf(text, sizeof text, "l%d", i + 1);
		if (i == 0)
			snprintf(name, sizeof name, "%s", c->path);
		else
			snprintf(name, sizeof name, "%s/l%d", c->dir, i);
		symlink(text, name);
	}
}

enum layout_id {
	TEMP_LINK_INSIDE,
	TEMP_LINK_OUTSIDE,
	TEMP_LINK_DANGLING,
	FILE_LINK_TO_FILE,
	FILE_LINK_TO_DIR,
	FILE_LINK_TO_ITSELF,
	FILE_LINK_DANGLING,
	FILE_FIFO,
	FILE_DIR,
	FILE_SOCKET,
	DIR_READ_ONLY,
	FILESYSTEM_FULL,
	CHAIN_OF_20,
	CHAIN_OF_40,
	CHAIN_OF_41,
	LONG_NAME,
	PLANTED_LINK,
	LAYOUTS
};

static const char *const layout_names[LAYOUTS] = {
	"a link at the temporary name to a file inside",
	"a link at the temporary name to a file outside",
	"a dangling link at the temporary name",
	"the file a link to a file",
	"the file a link to a directory",
	"the file a link to itself",
	"the file a dangling link",
	"a FIFO",
	"a directory",
	"a socket",
	"a read-only directory",
	"a full filesystem",
	"the file at the end of a chain of 20 links",
	"the file at the end of a chain of 40 links",
	"a chain of 41 links",
	"the file a link to a name of more than 300 bytes",
	"the file a link another user planted in a sticky directory",
};

/* Makes the layout; the name the new bytes must land at ("" for nowhere), and whether the write
 * succeeds. */
static const char *make(const struct client *c, enum layout_id l, int *succeeds)
{
	static char lands[512];
	char name[512];

	*succeeds = 1;
	snprintf(lands, sizeof lands, "%s", c->path);
	switch (l) {
	case TEMP_LINK_INSIDE:
		snprintf(name, sizeof name, "%s/victim", c->dir);
		put(name, "inside");
		symlink(name, c->temp);
		break;
	case TEMP_LINK_OUTSIDE:
		symlink("/outside/victim", c->temp);
		break;
	case TEMP_LINK_DANGLING:
		symlink("nowhere", c->temp);
		break;
	case FILE_LINK_TO_FILE:
		snprintf(lands, sizeof lands, "%s/real", c->dir);
		put(lands, "the real file");
		symlink("real", c->path);
		break;
	case FILE_LINK_TO_DIR:
		snprintf(name, sizeof name, "%s/somedir", c->dir);
		mkdir(name, 0755);
		symlink("somedir", c->path);
		*succeeds = 0;
		break;
	case FILE_LINK_TO_ITSELF:
		symlink(strrchr(c->path, '/') + 1, c->path);
		*succeeds = 0;
		break;
	case FILE_LINK_DANGLING:
		snprintf(lands, sizeof lands, "%s/created", c->dir);
		symlink(lands, c->path);
		break;
	case FILE_FIFO:
		mkfifo(c->path, 0600);
		*succeeds = 0;
		break;
	case FILE_DIR:
		mkdir(c->path, 0755);
		*succeeds = 0;
		break;
	case FILE_SOCKET:
		mknod(c->path, S_IFSOCK | 0600, 0);
		*succeeds = 0;
		break;
	case DIR_READ_ONLY: /* root writes all the same */
		put(c->path, "old");
		chmod(c->dir, 0555);
		break;
	case FILESYSTEM_FULL: /* one page: the old file's; the replacement finds none */
		mount("tmpfs", c->dir, "tmpfs", 0, "size=4k");
		put(c->path, "old");
		*succeeds = 0;
		break;
	case CHAIN_OF_20: /* links are followed as an open follows them: up to 40 in all */
		chain(c, 20, lands, sizeof lands);
		break;
	case CHAIN_OF_40:
		chain(c, 40, lands, sizeof lands);
		break;
	case CHAIN_OF_41:
		chain(c, 41, lands, sizeof lands);
		*succeeds = 0;
		break;
	case LONG_NAME:
		snprintf(name, sizeof name, "%s/" LONG_DIR_1, c->dir);
		mkdir(name, 0755);
		snprintf(name, sizeof name, "%s/" LONG_DIR_1 "/" LONG_DIR_2, c->dir);
		mkdir(name, 0755);
		snprintf(name, sizeof name, "%s/" LONG_DIR, c->dir);
		mkdir(name, 0755);
		snprintf(lands, sizeof lands, "%s/" LONG_DIR "/real", c->dir);
		put(lands, "the real file");
		symlink(LONG_DIR "/real", c->path);
		break;
	case PLANTED_LINK: /* fs.protected_symlinks: not followed, by root least of all */
		snprintf(name, sizeof name, "%s/victim", c->dir);
		put(name, "not the driver's");
		snprintf(name, sizeof name, "%s/sticky", c->dir);
		mkdir(name, 0777);
		chmod(name, 01777);
		snprintf(name, sizeof name, "%s/sticky/planted", c->dir);
		symlink("../victim", name);
		lchown(name, 1234, 1234);
		symlink("sticky/planted", c->path);
		*succeeds = 0;
		break;
	default:
		break;
	}
	if (!*succeeds)
		lands[0] = '\0';
	return lands;
}

static uint8_t *saved_file(const char *path, size_t *len)
{
	uint8_t *bytes = malloc(SAVED_MAX);
	FILE *f = fopen(path, "rb");

	*len = 0;
	if (f != NULL) {
		*len = fread(bytes, 1, SAVED_MAX, f);
		fclose(f);
	}
	return bytes;
}

/* A file request from a process of its own, once `enter` has put it in a root or a mount
 * namespace of its own, in which "/dev/laser_dev", "/data/pmd_reg" and "/etc/pmd_fw_img.bin" are
 * its own; the request's result, or -100 when the process could not be set up or -101 when it
 * saw its own file changed. A write sends `data`; a read of the firmware image compares what
 * came with `expect`, the first bytes of the system's image. */
static long request_from(int (*enter)(void), unsigned int cmd, uint8_t client, const uint8_t *expect)
{
	pid_t child = fork();
	int status;

	if (child == 0) {
		static uint8_t got[PMD_IOCTL_DATA_MAX];
		int fd;
		long rc;

		if (enter() != 0 || (fd = open(DEVICE, O_RDWR)) < 0)
			_exit(100);
		memset(&record, 0, sizeof record);
		record.client = client;
		record.len = sizeof data;
		record.buf = (pmd_ioctl_uaddr)(uintptr_t)(cmd == PMD_IOCTL_FILE_READ ? got : data);
		rc = ioctl(fd, cmd, (pmd_ioctl_uaddr)(uintptr_t)&record);
		if (rc == 0 && cmd == PMD_IOCTL_FILE_READ && memcmp(got, expect, sizeof got) != 0)
			_exit(101);
		if (holds_data(PMD_REG_FILE_PATH))
			_exit(101);
		_exit(rc < 0 ? 99 : (int)rc);
	}
	if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
		return -100;
	switch (WEXITSTATUS(status)) {
	case 100:
		return -100;
	case 101:
		return -101;
	case 99:
		return -1;
	default:
		return WEXITSTATUS(status);
	}
}

#define JAIL "/tmp/jail"

/* A root of its own, with the device and files of its own at the driver's names. */
static int enter_chroot(void)
{
	return chroot(JAIL) != 0 || chdir("/") != 0;
}

/* A mount namespace of its own, with a /data of its own over the system's. */
static int enter_namespace(void)
{
	if (unshare(CLONE_NEWNS) != 0 || mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0 ||
	    mount("tmpfs", "/data", "tmpfs", 0, "size=64k") != 0)
		return -1;
	put(PMD_REG_FILE_PATH, "the namespace's own");
	return 0;
}

/* The files are the system's whoever asks: the firmware read and the calibration file replaced
 * are those of the system's root, not the caller's. */
static void system_files(const uint8_t *firmware)
{
	char why[160];
	long rc;

	mkdir(JAIL, 0755);
	mkdir(JAIL "/dev", 0755);
	mkdir(JAIL "/data", 0755);
	mkdir(JAIL "/etc", 0755);
	mknod(JAIL "/dev/" PMD_DEV_NAME, S_IFCHR | 0600, makedev(PMD_DEV_MAJOR, 0));
	put(JAIL PMD_REG_FILE_PATH, "the jail's own");
	put(JAIL PMD_FW_IMAGE_PATH, "the jail's own firmware");

	rc = request_from(enter_chroot, PMD_IOCTL_FILE_READ, 1, firmware);
	snprintf(why, sizeof why, "the read returned %ld (-101: not the system's image)", rc);
	check(rc == 0, "IRAM", "a caller in a chroot reads the system's file", why);
	put(PMD_REG_FILE_PATH, "old");
	rc = request_from(enter_chroot, PMD_IOCTL_FILE_WRITE, 0, NULL);
	snprintf(why, sizeof why, "the write returned %ld (-101: the caller's own file changed)", rc);
	check(rc == 0 && holds_data(PMD_REG_FILE_PATH), "REG", "a caller in a chroot replaces the system's file", why);

	put(PMD_REG_FILE_PATH, "old");
	rc = request_from(enter_namespace, PMD_IOCTL_FILE_WRITE, 0, NULL);
	snprintf(why, sizeof why, "the write returned %ld (-101: the caller's own file changed)", rc);
	check(rc == 0 && holds_data(PMD_REG_FILE_PATH), "REG",
	      "a caller in a mount namespace of its own replaces the system's file", why);

	unlink(JAIL PMD_REG_FILE_PATH);
	unlink(JAIL PMD_FW_IMAGE_PATH);
	unlink(JAIL "/dev/" PMD_DEV_NAME);
	rmdir(JAIL "/dev");
	rmdir(JAIL "/data");
	rmdir(JAIL "/etc");
	rmdir(JAIL);
}

/* fs.protected_symlinks as Debian's systems set it, for the planted link's layout; what it was
 * goes back at the end. */
#define PROTECTED_SYMLINKS "/proc/sys/fs/protected_symlinks"

static char protected_before[8];

static void protect_links(void)
{
	FILE *f = fopen(PROTECTED_SYMLINKS, "r");

	if (f != NULL) {
		if (fgets(protected_before, sizeof protected_before, f) == NULL)
			protected_before[0] = '\0';
		fclose(f);
	}
	put(PROTECTED_SYMLINKS, "1\n");
}

int main(void)
{
	static char before[SNAPSHOT_MAX], after[SNAPSHOT_MAX];
	size_t saved_len[2];
	uint8_t *saved[2];
	int fd = open(DEVICE, O_RDWR);

	if (fd < 0) {
		printf("FAIL file layout: cannot open %s: %s\n", DEVICE, strerror(errno));
		return 1;
	}
	protect_links();
	for (int i = 0; i < 2; i++)
		saved[i] = saved_file(clients[i].path, &saved_len[i]);
	mkdir("/outside", 0755);
	put("/outside/victim", "outside the root");
	for (size_t i = 0; i < sizeof data; i++)
		data[i] = (uint8_t)(i * 7 + 3);
	for (int ci = 0; ci < 2; ci++) {
		const struct client *c = &clients[ci];

		for (int l = 0; l < LAYOUTS; l++) {
			int succeeds;
			const char *lands;
			long rc;
			char why[160];

			clear(c);
			lands = make(c, (enum layout_id)l, &succeeds);
			snapshot(before, c->temp, lands[0] ? lands : NULL);
			memset(&record, 0, sizeof record);
			record.client = c->number;
			record.len = sizeof data;
			record.buf = (pmd_ioctl_uaddr)(uintptr_t)data;
			rc = ioctl(fd, PMD_IOCTL_FILE_WRITE, (pmd_ioctl_uaddr)(uintptr_t)&record);
			snprintf(why, sizeof why, "the write returned %ld, not %s", rc, succeeds ? "0" : "a failure");
			check((rc == 0) == succeeds, c->name, layout_names[l], why);
			if (lands[0])
				check(holds_data(lands), c->name, layout_names[l], "the new bytes are not where the file is");
			check(access(c->temp, F_OK) != 0 && errno == ENOENT, c->name, layout_names[l],
			      "the temporary name is still there");
			snapshot(after, c->temp, lands[0] ? lands : NULL);
			check(strcmp(before, after) == 0, c->name, layout_names[l], "something else changed");
			if (l == FILESYSTEM_FULL)
				umount(c->dir);
		}
		clear(c);
	}
	if (protected_before[0] != '\0')
		put(PROTECTED_SYMLINKS, protected_before);
	/* Both files as they were, for the callers of a root of their own, then again after them. */
	for (int pass = 0; pass < 2; pass++) {
		for (int i = 0; i < 2; i++) {
			FILE *f = fopen(clients[i].path, "wb");
			if (f != NULL) {
				fwrite(saved[i], 1, saved_len[i], f);
				fclose(f);
			}
		}
		if (pass == 0)
			system_files(saved[1]);
	}
	free(saved[0]);
	free(saved[1]);
	close(fd);
	return failures;
}
