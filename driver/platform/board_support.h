/* Board parameters, GPIO and external interrupts of the board-support package.
 * The queries return 0 when the board profile defines the value and store it. */
#ifndef PMD_PLATFORM_BOARD_SUPPORT_H
#define PMD_PLATFORM_BOARD_SUPPORT_H

#include "kernel_types.h"

#define GPIO_DIR_OUTPUT 1

/* An external interrupt handler, called in hard interrupt context with the line's number and
 * the parameter given at connection. */
typedef int (*ext_irq_handler_t)(int irq, unsigned long param);

PMD_C_BEGIN
int board_get_gpon_optics_type(uint16_t *type);
int board_get_pmd_alarm_irq(uint16_t *irq);
/* Low 8 bits: the GPIO number; upper bits: the board's flags for the line. */
int board_get_pmd_reset_gpio(uint16_t *gpio);
int gpio_set_dir(uint8_t gpio, int dir);
int board_set_gpio_state(uint16_t gpio, int state);
/* Connects and enables the line. */
int ext_irq_connect(int irq, unsigned long param, ext_irq_handler_t handler);
int ext_irq_enable(int irq, int enable);
PMD_C_END

#endif
