// SPDX-License-Identifier: GPL-2.0-only
// The PMD chip model on this board: one chip, its calls serialised by a mutex (every caller is in
// process context), its alarm pin wired to the GPIO controller's alarm line.
#include <linux/mutex.h>
#include <linux/printk.h>
#include <linux/vmalloc.h>

#include "kernel/linux/virtual_board/pmd_board_hw/board_hw.h"
#include "driver/pmd_access/pmd_wire.h"
#include "model/pmd_chip.h"

static DEFINE_MUTEX(pmd_chip_lock);
static struct pmd_chip *pmd_chip;

/* What the chip saw on its bus, as a count and a digest that kernels of any architecture, word
 * size or byte order must agree on. Each transfer's FNV-1a hash (its client, then the frame it
 * took, or the header and the answer it gave) is added in, so that two processes whose requests
 * interleave differently from run to run still give the same digest. Under pmd_chip_lock.
 */
static u64 pmd_frames_seen;
static u64 pmd_frames_digest;

#define PMD_FNV_OFFSET 0xcbf29ce484222325ULL
#define PMD_FNV_PRIME 0x100000001b3ULL

static u64 pmd_fnv(u64 hash, const u8 *bytes, size_t len)
{
	size_t i;

	for (i = 0; i < len; i++)
		hash = (hash ^ bytes[i]) * PMD_FNV_PRIME;
	return hash;
}

static void pmd_frames_note(u8 client, const u8 *a, size_t a_len, const u8 *b, size_t b_len)
{
	u64 hash = pmd_fnv(PMD_FNV_OFFSET, &client, 1);

	hash = pmd_fnv(pmd_fnv(hash, a, a_len), b, b_len);
	pmd_frames_seen++;
	pmd_frames_digest += hash;
}

static void pmd_board_alarm_pin(void *ctx, int asserted)
{
	(void)ctx;
	pmd_board_gpio_alarm(asserted != 0);
}

/* The profile's chip keys, this module's parameters (checked at its load), each into the setting
 * of its name.
 */
static void pmd_board_chip_settings(struct pmd_chip_settings *settings)
{
#define BOARD_PROFILE_KEY(...) PMD_PROFILE_ROW(PMD_PROFILE_CHIP, __VA_ARGS__)
#include "host/include/host/board_profile.def"
#undef BOARD_PROFILE_KEY
}

int pmd_board_chip_init(void)
{
	pmd_chip = vzalloc(sizeof(*pmd_chip));
	if (!pmd_chip)
		return -ENOMEM;
	pmd_chip->alarm_changed = pmd_board_alarm_pin;
	/* The chip keeps its settings through power-on, so they go in first. */
	pmd_board_chip_settings(&pmd_chip->settings);
	mutex_lock(&pmd_chip_lock);
	pmd_chip_power_on(pmd_chip);
	/* RSTN is low at power on: the PMD is in reset until the line is driven high. */
	pmd_chip_set_in_reset(pmd_chip, 1);
	mutex_unlock(&pmd_chip_lock);
	return 0;
}

void pmd_board_chip_exit(void)
{
	vfree(pmd_chip);
	pmd_chip = NULL;
}

int pmd_board_chip_write(u8 client, const u8 *frame, size_t len)
{
	int rc;

	mutex_lock(&pmd_chip_lock);
	rc = pmd_chip_bus_write(pmd_chip, client, frame, len);
	pmd_frames_note(client, frame, len, NULL, 0);
	mutex_unlock(&pmd_chip_lock);
	return rc;
}

int pmd_board_chip_read(u8 client, const u8 *header, u8 *answer, size_t len)
{
	int rc;

	mutex_lock(&pmd_chip_lock);
	rc = pmd_chip_bus_read(pmd_chip, client, header, answer, len);
	pmd_frames_note(client, header, PMD_FRAME_HEADER_LEN, answer, rc < 0 ? 0 : len);
	mutex_unlock(&pmd_chip_lock);
	return rc;
}

void pmd_board_chip_reset_line(int in_reset)
{
	mutex_lock(&pmd_chip_lock);
	pmd_chip_set_in_reset(pmd_chip, in_reset);
	mutex_unlock(&pmd_chip_lock);
}

void pmd_board_chip_raise_alarm(void)
{
	mutex_lock(&pmd_chip_lock);
	pmd_chip_raise_alarm(pmd_chip);
	mutex_unlock(&pmd_chip_lock);
}

int pmd_board_chip_alarm(void)
{
	int level;

	mutex_lock(&pmd_chip_lock);
	level = pmd_chip_alarm(pmd_chip);
	mutex_unlock(&pmd_chip_lock);
	return level;
}

int pmd_board_chip_cpu_running(void)
{
	int running;

	mutex_lock(&pmd_chip_lock);
	running = pmd_chip_cpu_running(pmd_chip);
	mutex_unlock(&pmd_chip_lock);
	return running;
}

int pmd_board_chip_firmware_running(void)
{
	int running;

	mutex_lock(&pmd_chip_lock);
	running = pmd_chip_firmware_running(pmd_chip);
	mutex_unlock(&pmd_chip_lock);
	return running;
}

void pmd_board_chip_frames(u64 *seen, u64 *digest)
{
	mutex_lock(&pmd_chip_lock);
	*seen = pmd_frames_seen;
	*digest = pmd_frames_digest;
	mutex_unlock(&pmd_chip_lock);
}
