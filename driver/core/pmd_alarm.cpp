#include "pmd_alarm.h"

#include "../platform/board_support.h"
#include "../platform/gpon_stack.h"
#include "../pmd_access/pmd_i2c.h"
#include "pmd_core_state.h"
#include "pmd_log.h"

int pmd_isr(int irq, unsigned long param)
{
    if (gpon_board_type != 0)
        _pmd_gpon_isr_wrapper(irq, param);
    return 1;
}

int pmd_isr_callback(void)
{
    uint8_t ack_word[4] = {0, 0, 0, 0};
    uint16_t irq = 0;

    pmd_log_debug("\n");
    if (pmd_dev_i2c_op(PMD_I2C_CLIENT_REG, PMD_ALARM_ACK_ADDR, ack_word, sizeof ack_word, 0) != 0)
        pmd_log_error(" Error clearing PMD interrupt \n");
    /* The acknowledge always comes before the re-enable, so the line is not raised again for
     * the alarm just handled. */
    if (board_get_pmd_alarm_irq(&irq) == 0)
        ext_irq_enable(irq, 1);
    return 1;
}
