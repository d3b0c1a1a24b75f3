// SPDX-License-Identifier: GPL-2.0-only
/* The driver's two files under layouts someone else made, in the test VM: links at the temporary
 * name and at the file, special files and a directory in the file's place, a directory only root
 * may write, a full filesystem. For each, a write of the file through laser_dev: its result, and
 * that nothing changed under /data, /etc and /outside but the file the write was for (and its
 * temporary name, which must be gone). Prints "ok NAME" or "FAIL NAME: why"; the driver's lines
 * are checked in the kernel log by the host. Both files are put back as they were at the end.
 * The exit status is the number of failures.
 *
 * The record carries 32-bit user addresses: every buffer handed to the driver is static. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

static void clear(const struct client *c)
{
	static const char *const names[] = {"victim", "real", "somedir", "created", "nowhere"};
	char name[128];

	chmod(c->dir, 0755);
	unlink(c->path);
	rmdir(c->path);
	unlink(c->temp);
	for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
		snprintf(name, sizeof name, "%s/%s", c->dir, names[i]);
		unlink(name);
		rmdir(name);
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
};

/* Makes the layout; the name the new bytes must land at ("" for nowhere), and whether the write
 * succeeds. */
static const char *make(const struct client *c, enum layout_id l, int *succeeds)
{
	static char lands[128];
	char name[128];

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
	for (int i = 0; i < 2; i++) {
		FILE *f = fopen(clients[i].path, "wb");
		if (f != NULL) {
			fwrite(saved[i], 1, saved_len[i], f);
			fclose(f);
		}
		free(saved[i]);
	}
	close(fd);
	return failures;
}
