// SPDX-License-Identifier: GPL-2.0-only
// The test build's checks of the glue itself (pmd_dev_faults.ko glue_selftest=1), run at the
// module's init before the driver's, each showing its result in the kernel log, where the VM
// test reads it:
//   - two writers, one of whose lines comes in two pieces with the other's whole line between
//     them: each line reaches the log whole, as its writer wrote it;
//   - a change of owner takes the set-id bits off, as chown(2) does.
// The production module has none of it.
#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/completion.h>
#include <linux/err.h>
#include <linux/fcntl.h>
#include <linux/fs.h>
#include <linux/moduleparam.h>
#include <linux/printk.h>
#include <linux/stat.h>
#include <linux/workqueue.h>

#include "kernel/linux/pmd_dev/pmd_glue.h"

#ifdef PMD_GLUE_FAULTS
static bool glue_selftest;
module_param(glue_selftest, bool, 0444);
MODULE_PARM_DESC(glue_selftest, "test build: the glue's own checks at load, in the kernel log [0]");

struct pmd_selftest_writers {
	struct work_struct other;
	struct completion first_piece;
};

/* The other writer, a worker of the kernel's: its whole line, between the two pieces. */
static void pmd_selftest_other_writer(struct work_struct *work)
{
	struct pmd_selftest_writers *w = container_of(work, struct pmd_selftest_writers, other);

	wait_for_completion(&w->first_piece);
	pmd_kernel_printk("pmd_dev self-test: the other writer's whole line\n");
}

static void pmd_selftest_log(void)
{
	struct pmd_selftest_writers w;

	INIT_WORK_ONSTACK(&w.other, pmd_selftest_other_writer);
	init_completion(&w.first_piece);
	schedule_work(&w.other);
	pmd_kernel_printk("pmd_dev self-test: a line in two pieces, ");
	complete(&w.first_piece);
	flush_work(&w.other);
	pmd_kernel_printk("the second after the other writer's line\n");
	destroy_work_on_stack(&w.other);
}

#define PMD_SELFTEST_DIR "/tmp"
#define PMD_SELFTEST_NAME ".pmd_glue_selftest"
#define PMD_SELFTEST_FILE PMD_SELFTEST_DIR "/" PMD_SELFTEST_NAME

static void pmd_selftest_chown(void)
{
	struct file *file = filp_open(PMD_SELFTEST_FILE, O_RDWR | O_CREAT | O_EXCL, 06755);
	struct pmd_drv_path dir = {};
	umode_t mode;
	int rc;

	if (IS_ERR(file)) {
		pr_err("self-test: cannot make %s: %ld\n", PMD_SELFTEST_FILE, PTR_ERR(file));
		return;
	}
	rc = pmd_kernel_vfs_fchown((struct pmd_drv_file *)file, 0, 0);
	mode = file_inode(file)->i_mode;
	filp_close(file, NULL);
	if (pmd_kernel_kern_path(PMD_SELFTEST_DIR, PMD_DRV_LOOKUP_FOLLOW, &dir) == 0) {
		pmd_kernel_kern_unlinkat(&dir, PMD_SELFTEST_NAME);
		pmd_kernel_path_put(&dir);
	}
	pr_info("self-test: a change of owner %s the set-id bits (result %d, mode %04o)\n",
		(mode & (S_ISUID | S_ISGID)) ? "kept" : "took off", rc, mode & 07777);
}

void pmd_glue_selftest(void)
{
	if (!glue_selftest)
		return;
	pmd_selftest_log();
	pmd_selftest_chown();
}
#else
void pmd_glue_selftest(void)
{
}
#endif
