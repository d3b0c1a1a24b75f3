/* SPDX-License-Identifier: GPL-2.0-only */
/* The driver's external interrupt, ext_irq_connect and ext_irq_enable, on a Linux interrupt: the
 * board-support modules' one alarm line. The driver knows the line by a 16-bit number of the
 * board's choosing; the line is the Linux interrupt the board support took from its hardware.
 *
 * As the driver expects of it: the line is masked at each delivery (disable_irq_nosync in the
 * handler) until ext_irq_enable turns it on again; ext_irq_enable is idempotent (a line already on
 * or off is left as it is, so the interrupt's disable depth stays 0 or 1); the handler is called
 * with the line's number and the connection's parameter. The handler runs in hard interrupt
 * context where the interrupt's own does (request_any_context_irq), in its thread where that is
 * threaded (a forced-threaded kernel, a controller behind a slow bus).
 *
 * Nothing the driver handed over is entered once the driver's unload has begun: the handler runs
 * holding a reference on its module (try_module_get, in the handler), so the unload is refused
 * while it runs and the handler is not called once the module is going (the line stays masked);
 * when the module that owns the handler is going, the interrupt is freed (free_irq waits for a
 * running handler, which covers a load that fails, whose module is freed with no regard to
 * references); and from the moment that module's unload begins (its exit runs with the module
 * marked going) the line is never turned on again. A handler connected by no module's init has
 * no owner known and runs without a reference.
 *
 * Contexts: connect, enable and detach in process context (they take a mutex and may wait for
 * the handler); the handler in hard interrupt context or its thread.
 */
#ifndef PMD_KERNEL_LINUX_ALARM_LINE_H
#define PMD_KERNEL_LINUX_ALARM_LINE_H

#include <linux/types.h>

#include "driver/platform/board_support.h"

struct device;

/* The module's alarm line is set up at load and taken down at unload. */
int pmd_alarm_line_init(const char *module);
void pmd_alarm_line_exit(void);

/* The hardware is there: interrupt irq, known to the driver as number, requested with irqflags
 * (the trigger, or 0 for the one the firmware set); dev, when not NULL, names it in messages.
 */
void pmd_alarm_line_attach(unsigned int irq, u16 number, unsigned long irqflags,
			   struct device *dev);
/* The hardware goes: a connected handler is released first. */
void pmd_alarm_line_detach(void);

/* The driver's calls. 0 on success; -ENODEV while no interrupt is attached, -EINVAL for another
 * number, -EBUSY when a handler is connected already, or the request's failure.
 */
int pmd_alarm_line_connect(int number, unsigned long param, ext_irq_handler_t handler);
int pmd_alarm_line_enable(int number, int enable);

#endif
