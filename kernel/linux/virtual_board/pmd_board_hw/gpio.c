// SPDX-License-Identifier: GPL-2.0-only
// The board's GPIO controller: line 0 is the PMD's reset input (RSTN, an output of the host's,
// low at power on), line 1 its alarm output (an input), which is also the controller's
// interrupt 1. The interrupt chip is level-high: a line that is asserted and unmasked is
// delivered in hard interrupt context through an irq_work, and again when it is unmasked while
// still asserted. The controller has an irq domain of its own, so it needs no GPIOLIB_IRQCHIP.
#include <linux/gpio/driver.h>
#include <linux/interrupt.h>
#include <linux/irq.h>
#include <linux/irq_work.h>
#include <linux/irqdomain.h>
#include <linux/platform_device.h>
#include <linux/property.h>
#include <linux/spinlock.h>

#include "kernel/linux/virtual_board/pmd_board_hw/board_hw.h"

struct pmd_board_gpio {
	struct gpio_chip chip;
	struct irq_domain *domain;
	struct irq_work work;
	bool rstn_high;
	bool alarm_high;
	bool alarm_masked;
	bool queued;
	u64 deliveries;
};

static DEFINE_RAW_SPINLOCK(pmd_gpio_lock);
/* The one controller, from its probe to its remove; the chip model's alarm pin reaches it here. */
static struct pmd_board_gpio *pmd_gpio;

/* Under pmd_gpio_lock. */
static void pmd_gpio_maybe_fire(struct pmd_board_gpio *board)
{
	if (board->alarm_high && !board->alarm_masked && !board->queued) {
		board->queued = true;
		irq_work_queue(&board->work);
	}
}

static void pmd_gpio_deliver(struct irq_work *work)
{
	struct pmd_board_gpio *board = container_of(work, struct pmd_board_gpio, work);
	bool fire;

	raw_spin_lock(&pmd_gpio_lock);
	board->queued = false;
	fire = board->alarm_high && !board->alarm_masked;
	if (fire)
		board->deliveries++;
	raw_spin_unlock(&pmd_gpio_lock);
	if (fire)
		generic_handle_domain_irq(board->domain, PMD_BOARD_LINE_ALARM);
}

void pmd_board_gpio_alarm(bool asserted)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&pmd_gpio_lock, flags);
	if (pmd_gpio) {
		pmd_gpio->alarm_high = asserted;
		pmd_gpio_maybe_fire(pmd_gpio);
	}
	raw_spin_unlock_irqrestore(&pmd_gpio_lock, flags);
}

u64 pmd_board_gpio_deliveries(void)
{
	unsigned long flags;
	u64 n = 0;

	raw_spin_lock_irqsave(&pmd_gpio_lock, flags);
	if (pmd_gpio)
		n = pmd_gpio->deliveries;
	raw_spin_unlock_irqrestore(&pmd_gpio_lock, flags);
	return n;
}

static void pmd_gpio_irq_mask(struct irq_data *d)
{
	struct pmd_board_gpio *board = irq_data_get_irq_chip_data(d);
	unsigned long flags;

	raw_spin_lock_irqsave(&pmd_gpio_lock, flags);
	board->alarm_masked = true;
	raw_spin_unlock_irqrestore(&pmd_gpio_lock, flags);
}

static void pmd_gpio_irq_unmask(struct irq_data *d)
{
	struct pmd_board_gpio *board = irq_data_get_irq_chip_data(d);
	unsigned long flags;

	raw_spin_lock_irqsave(&pmd_gpio_lock, flags);
	board->alarm_masked = false;
	pmd_gpio_maybe_fire(board);
	raw_spin_unlock_irqrestore(&pmd_gpio_lock, flags);
}

/* The alarm output is a level, high while pending: nothing else can be asked of it. */
static int pmd_gpio_irq_set_type(struct irq_data *d, unsigned int type)
{
	return type == IRQ_TYPE_LEVEL_HIGH ? 0 : -EINVAL;
}

static struct irq_chip pmd_gpio_irq_chip = {
	.name = "pmd-board",
	.irq_mask = pmd_gpio_irq_mask,
	.irq_unmask = pmd_gpio_irq_unmask,
	.irq_set_type = pmd_gpio_irq_set_type,
	.flags = IRQCHIP_SKIP_SET_WAKE,
};

/* Only the alarm line interrupts. */
static int pmd_gpio_irq_map(struct irq_domain *domain, unsigned int irq, irq_hw_number_t hwirq)
{
	if (hwirq != PMD_BOARD_LINE_ALARM)
		return -EINVAL;
	irq_set_chip_data(irq, domain->host_data);
	irq_set_chip_and_handler(irq, &pmd_gpio_irq_chip, handle_level_irq);
	irq_set_irq_type(irq, IRQ_TYPE_LEVEL_HIGH);
	irq_set_noprobe(irq);
	return 0;
}

static void pmd_gpio_irq_unmap(struct irq_domain *domain, unsigned int irq)
{
	irq_set_chip_and_handler(irq, NULL, NULL);
	irq_set_chip_data(irq, NULL);
}

static const struct irq_domain_ops pmd_gpio_irq_ops = {
	.map = pmd_gpio_irq_map,
	.unmap = pmd_gpio_irq_unmap,
	.xlate = irq_domain_xlate_twocell,
};

static int pmd_gpio_get_direction(struct gpio_chip *chip, unsigned int offset)
{
	return offset == PMD_BOARD_LINE_RSTN ? GPIO_LINE_DIRECTION_OUT : GPIO_LINE_DIRECTION_IN;
}

static int pmd_gpio_get(struct gpio_chip *chip, unsigned int offset)
{
	struct pmd_board_gpio *board = gpiochip_get_data(chip);
	unsigned long flags;
	int level;

	raw_spin_lock_irqsave(&pmd_gpio_lock, flags);
	level = offset == PMD_BOARD_LINE_RSTN ? board->rstn_high : board->alarm_high;
	raw_spin_unlock_irqrestore(&pmd_gpio_lock, flags);
	return level;
}

static void pmd_gpio_set(struct gpio_chip *chip, unsigned int offset, int value)
{
	struct pmd_board_gpio *board = gpiochip_get_data(chip);
	unsigned long flags;

	if (offset != PMD_BOARD_LINE_RSTN)
		return;
	raw_spin_lock_irqsave(&pmd_gpio_lock, flags);
	board->rstn_high = value != 0;
	raw_spin_unlock_irqrestore(&pmd_gpio_lock, flags);
	/* RSTN low holds the PMD in reset. */
	pmd_board_chip_reset_line(value == 0);
}

/* Each line has the one direction it is wired for. */
static int pmd_gpio_direction_output(struct gpio_chip *chip, unsigned int offset, int value)
{
	if (offset != PMD_BOARD_LINE_RSTN)
		return -EPERM;
	pmd_gpio_set(chip, offset, value);
	return 0;
}

static int pmd_gpio_direction_input(struct gpio_chip *chip, unsigned int offset)
{
	return offset == PMD_BOARD_LINE_ALARM ? 0 : -EPERM;
}

static int pmd_gpio_to_irq(struct gpio_chip *chip, unsigned int offset)
{
	struct pmd_board_gpio *board = gpiochip_get_data(chip);
	unsigned int irq;

	if (offset != PMD_BOARD_LINE_ALARM)
		return -ENXIO;
	irq = irq_create_mapping(board->domain, offset);
	return irq ? (int)irq : -ENXIO;
}

unsigned int pmd_board_gpio_irq(enum pmd_board_line line)
{
	return pmd_gpio ? irq_create_mapping(pmd_gpio->domain, line) : 0;
}

static void pmd_gpio_dispose(struct pmd_board_gpio *board)
{
	unsigned int irq = irq_find_mapping(board->domain, PMD_BOARD_LINE_ALARM);

	if (irq)
		irq_dispose_mapping(irq);
	irq_domain_remove(board->domain);
}

int pmd_board_gpio_probe(struct platform_device *pdev)
{
	struct device *dev = &pdev->dev;
	const struct software_node *swnode = pmd_board_node_gpio_swnode();
	struct fwnode_handle *fwnode = dev_fwnode(dev);
	struct pmd_board_gpio *board;
	unsigned long flags;
	bool alarm;
	int rc;

	if (pmd_gpio) {
		dev_err(dev, "the board has one GPIO controller, and it is there already\n");
		return -EBUSY;
	}
	board = devm_kzalloc(dev, sizeof(*board), GFP_KERNEL);
	if (!board)
		return -ENOMEM;
	if (!fwnode && swnode)
		fwnode = software_node_fwnode(swnode);
	board->work = IRQ_WORK_INIT_HARD(pmd_gpio_deliver);
	/* Masked until an interrupt is requested on it, as a controller comes up. */
	board->alarm_masked = true;
	alarm = pmd_board_chip_alarm() != 0;
	board->domain = irq_domain_create_linear(fwnode, PMD_BOARD_LINES, &pmd_gpio_irq_ops, board);
	if (!board->domain) {
		dev_err(dev, "cannot make the interrupt domain\n");
		return -ENOMEM;
	}
	board->chip.label = PMD_BOARD_GPIO_LABEL;
	board->chip.parent = dev;
	if (!dev_fwnode(dev))
		board->chip.fwnode = fwnode;
	board->chip.owner = THIS_MODULE;
	board->chip.base = -1;
	board->chip.ngpio = PMD_BOARD_LINES;
	/* The reset input reaches the chip model under its mutex. */
	board->chip.can_sleep = true;
	board->chip.get_direction = pmd_gpio_get_direction;
	board->chip.direction_input = pmd_gpio_direction_input;
	board->chip.direction_output = pmd_gpio_direction_output;
	board->chip.get = pmd_gpio_get;
	board->chip.set = pmd_gpio_set;
	board->chip.to_irq = pmd_gpio_to_irq;
	raw_spin_lock_irqsave(&pmd_gpio_lock, flags);
	board->alarm_high = alarm;
	pmd_gpio = board;
	raw_spin_unlock_irqrestore(&pmd_gpio_lock, flags);
	rc = gpiochip_add_data(&board->chip, board);
	if (rc != 0) {
		dev_err(dev, "cannot add the GPIO controller: %d\n", rc);
		raw_spin_lock_irqsave(&pmd_gpio_lock, flags);
		pmd_gpio = NULL;
		raw_spin_unlock_irqrestore(&pmd_gpio_lock, flags);
		pmd_gpio_dispose(board);
		return rc;
	}
	platform_set_drvdata(pdev, board);
	return 0;
}

void pmd_board_gpio_remove(struct platform_device *pdev)
{
	struct pmd_board_gpio *board = platform_get_drvdata(pdev);
	unsigned long flags;

	gpiochip_remove(&board->chip);
	raw_spin_lock_irqsave(&pmd_gpio_lock, flags);
	pmd_gpio = NULL;
	raw_spin_unlock_irqrestore(&pmd_gpio_lock, flags);
	irq_work_sync(&board->work);
	pmd_gpio_dispose(board);
}
