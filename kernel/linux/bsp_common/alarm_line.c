// SPDX-License-Identifier: GPL-2.0-only
// The board support's alarm line on a Linux interrupt (alarm_line.h says what it promises).
//
// Which module a handler belongs to: the kernel exports no lookup from an address to its module,
// so the line keeps the modules that are loading (between their MODULE_STATE_COMING and
// MODULE_STATE_LIVE notifications), among which is the driver whose init connects the handler.
#include <linux/device.h>
#include <linux/interrupt.h>
#include <linux/list.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/notifier.h>
#include <linux/slab.h>

#include "kernel/linux/bsp_common/alarm_line.h"

struct pmd_alarm_loading {
	struct list_head node;
	struct module *mod;
};

struct pmd_alarm_line {
	struct mutex lock; /* the line's state, its request and free against the driver's calls */
	const char *module;
	struct device *dev;
	unsigned int irq;            /* 0 while no interrupt is attached */
	u16 number;
	unsigned long irqflags;
	ext_irq_handler_t handler;   /* set before the request, cleared after free_irq */
	unsigned long param;
	struct module *owner;        /* the handler's module, NULL when not known */
	atomic_t on;                 /* 1 while not disabled by this line */
	struct list_head loading;    /* struct pmd_alarm_loading */
};

static struct pmd_alarm_line pmd_alarm = {
	.lock = __MUTEX_INITIALIZER(pmd_alarm.lock),
	.loading = LIST_HEAD_INIT(pmd_alarm.loading),
};

static irqreturn_t pmd_alarm_line_isr(int irq, void *data)
{
	struct pmd_alarm_line *line = data;

	/* Masked until the driver's callback has acknowledged the alarm and turns it on again. */
	if (atomic_cmpxchg(&line->on, 1, 0) == 1)
		disable_irq_nosync(irq);
	/* The handler runs holding a reference on its module, so that module's unload cannot
	 * begin while it runs, and it is not entered once the unload has begun: the line then
	 * stays masked until the module's MODULE_STATE_GOING frees it. A load still under way
	 * (the handler's module coming) gives the reference; one that failed is undone only after
	 * free_irq has waited for the handler. Neither call takes a lock.
	 */
	if (!try_module_get(line->owner))
		return IRQ_HANDLED;
	line->handler(line->number, line->param);
	module_put(line->owner);
	return IRQ_HANDLED;
}

/* Under the lock. */
static void pmd_alarm_line_release(struct pmd_alarm_line *line)
{
	if (!line->handler)
		return;
	free_irq(line->irq, line);
	line->handler = NULL;
	line->owner = NULL;
	atomic_set(&line->on, 0);
}

void pmd_alarm_line_attach(unsigned int irq, u16 number, unsigned long irqflags, struct device *dev)
{
	mutex_lock(&pmd_alarm.lock);
	pmd_alarm.irq = irq;
	pmd_alarm.number = number;
	pmd_alarm.irqflags = irqflags;
	pmd_alarm.dev = dev;
	mutex_unlock(&pmd_alarm.lock);
}

void pmd_alarm_line_detach(void)
{
	mutex_lock(&pmd_alarm.lock);
	pmd_alarm_line_release(&pmd_alarm);
	pmd_alarm.irq = 0;
	pmd_alarm.dev = NULL;
	mutex_unlock(&pmd_alarm.lock);
}

/* Under the lock: the loading module whose code holds the handler. */
static struct module *pmd_alarm_line_owner(struct pmd_alarm_line *line, ext_irq_handler_t handler)
{
	struct pmd_alarm_loading *loading;

	list_for_each_entry(loading, &line->loading, node) {
		if (within_module((unsigned long)handler, loading->mod))
			return loading->mod;
	}
	return NULL;
}

int pmd_alarm_line_connect(int number, unsigned long param, ext_irq_handler_t handler)
{
	struct pmd_alarm_line *line = &pmd_alarm;
	int rc;

	mutex_lock(&line->lock);
	if (line->irq == 0) {
		rc = -ENODEV;
	} else if (number != line->number || !handler) {
		rc = -EINVAL;
	} else if (line->handler) {
		rc = -EBUSY;
	} else {
		line->handler = handler;
		line->param = param;
		line->owner = pmd_alarm_line_owner(line, handler);
		atomic_set(&line->on, 1);
		rc = request_any_context_irq(line->irq, pmd_alarm_line_isr, line->irqflags,
					     "pmd-alarm", line);
		if (rc < 0) {
			if (line->dev)
				dev_err(line->dev, "cannot take the alarm interrupt %u: %d\n",
					line->irq, rc);
			else
				pr_err("%s: cannot take the alarm interrupt %u: %d\n", line->module,
				       line->irq, rc);
			line->handler = NULL;
			line->owner = NULL;
			atomic_set(&line->on, 0);
		} else {
			rc = 0;
		}
	}
	mutex_unlock(&line->lock);
	return rc;
}

int pmd_alarm_line_enable(int number, int enable)
{
	struct pmd_alarm_line *line = &pmd_alarm;
	int rc = 0;

	mutex_lock(&line->lock);
	if (line->irq == 0 || !line->handler) {
		rc = -ENODEV;
	} else if (number != line->number) {
		rc = -EINVAL;
	} else if (enable) {
		/* The driver's unload has begun: its mask stays. */
		if (line->owner && !module_is_live(line->owner))
			rc = -ENODEV;
		else if (atomic_cmpxchg(&line->on, 0, 1) == 0)
			enable_irq(line->irq);
	} else if (atomic_cmpxchg(&line->on, 1, 0) == 1) {
		disable_irq(line->irq);
	}
	mutex_unlock(&line->lock);
	return rc;
}

/* A module that is going may own the handler: it is released, after the module's exit and
 * before its code goes.
 */
static int pmd_alarm_line_module_event(struct notifier_block *nb, unsigned long state, void *data)
{
	struct pmd_alarm_line *line = &pmd_alarm;
	struct module *mod = data;
	struct pmd_alarm_loading *loading, *next;

	mutex_lock(&line->lock);
	if (state == MODULE_STATE_COMING) {
		loading = kzalloc(sizeof(*loading), GFP_KERNEL);
		if (loading) {
			loading->mod = mod;
			list_add(&loading->node, &line->loading);
		}
	} else {
		list_for_each_entry_safe(loading, next, &line->loading, node) {
			if (loading->mod == mod) {
				list_del(&loading->node);
				kfree(loading);
			}
		}
	}
	if (state == MODULE_STATE_GOING && line->handler &&
	    (line->owner == mod || within_module((unsigned long)line->handler, mod)))
		pmd_alarm_line_release(line);
	mutex_unlock(&line->lock);
	return NOTIFY_OK;
}

static struct notifier_block pmd_alarm_line_nb = {
	.notifier_call = pmd_alarm_line_module_event,
};

int pmd_alarm_line_init(const char *module)
{
	pmd_alarm.module = module;
	return register_module_notifier(&pmd_alarm_line_nb);
}

void pmd_alarm_line_exit(void)
{
	struct pmd_alarm_loading *loading, *next;

	unregister_module_notifier(&pmd_alarm_line_nb);
	pmd_alarm_line_detach();
	list_for_each_entry_safe(loading, next, &pmd_alarm.loading, node) {
		list_del(&loading->node);
		kfree(loading);
	}
}
