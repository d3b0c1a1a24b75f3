#include "pmd_dev.h"

#include "../control/pmd_control.h"
#include "../control/pmd_ioctl.h"
#include "../platform/board_support.h"
#include "../platform/c_library.h"
#include "../platform/datapath.h"
#include "../platform/gpon_stack.h"
#include "../platform/kernel_module.h"
#include "../bringup/pmd_pll.h"
#include "../bringup/pmd_sw_download.h"
#include "../pmd_access/ru_access.h"
#include "../regfile/pmd_regfile.h"
#include "pmd_alarm.h"
#include "pmd_core_state.h"
#include "pmd_log.h"
#include "pmd_periodic.h"

/* Set once laser_dev is ours, so that the unwind never unregisters a region of major 239 that
 * another driver holds. */
static int pmd_chrdev_registered;
/* Set once pmd_lock is ready; from then on the register file image is let go of under it. */
static int pmd_lock_ready;

static struct lock_class_key pmd_lock_key;
static struct lock_class_key pmd_thread_event_key;
static struct lock_class_key periodic_timer_key;

static int pmd_board_check(void)
{
    uint16_t optics_type = 0;

    if (board_get_gpon_optics_type(&optics_type) != 0) {
        printk("<3>PMD board profile not configured and optics type cannot be determined.\n");
        return -1;
    }
    if (optics_type != PMD_OPTICS_TYPE_PMD) {
        printk("<3>Board not populated with PMD \n");
        return -1;
    }
    return 0;
}

/* The flag comes from the first word of the data-path system object's attribute 0. Without a
 * system object the board is taken as not running the GPON stack, and nothing is released. */
static void pmd_read_board_type(void)
{
    tolva_object *system = NULL;
    uint32_t attr[PMD_SYSTEM_ATTR_LEN / 4];

    memset(attr, 0, sizeof attr);
    tolva_system_get(&system);
    if (system == NULL) {
        gpon_board_type = 0;
        return;
    }
    mirex_attrelem_get_as_buf(system, 0, -1, attr, PMD_SYSTEM_ATTR_LEN);
    mirex_put(system);
    gpon_board_type = attr[0] == 1 ? 1 : 0;
}

static int pmd_int_connect(void)
{
    uint16_t irq = 0;

    pmd_log_debug("\n");
    p_handle_assign_pmd_callback(pmd_isr_callback);
    if (board_get_pmd_alarm_irq(&irq) != 0)
        return 0;
    return ext_irq_connect(irq, 0, pmd_isr);
}

static void set_rstn(void)
{
    uint16_t gpio = 0;

    if (board_get_pmd_reset_gpio(&gpio) != 0) {
        pmd_log_error("Fail to set rstn gpio to %s \n", "inactive");
        return;
    }
    gpio_set_dir((uint8_t)(gpio & 0xFFu), GPIO_DIR_OUTPUT);
    board_set_gpio_state(gpio, 0);
    pmd_log_debug("rstn gpio set to %s \n", "inactive");
}

/* The PMD's CPU leaves reset: its reset bit cleared, every other bit of the register written
 * back as read. */
static int pmd_cpu_reset_release(void)
{
    uint32_t value = 0;
    int rc = ru_reg_read(&CRT_BLOCK, &CRT_DIGITAL_BLOCK_RESET_CONFIG_REG, &value);

    if (rc != 0)
        return rc;
    value = ru_field_set(&CRT_BLOCK, &CRT_DIGITAL_BLOCK_RESET_CONFIG_REG,
                         &CRT_DIGITAL_BLOCK_RESET_CONFIG_CFG_CPU_RST_FIELD, value, 0);
    return ru_reg_write(&CRT_BLOCK, &CRT_DIGITAL_BLOCK_RESET_CONFIG_REG, value);
}

/* The queue and the flag the timer handler touches exist before the timer is armed: an expiry
 * that came while load still runs would otherwise wake a queue not yet set up, and its cycle
 * would be lost. */
static void pmd_thread_event_init(void)
{
    pmd_thread_sched = 0;
    __init_waitqueue_head(&pmd_thread_event, "&pmd_thread_event", &pmd_thread_event_key);
}

static void pmd_timer_init(void)
{
    init_timer_key(&periodic_timer, "periodic_timer", &periodic_timer_key);
    periodic_timer.function = pmd_timer_handler;
    periodic_timer.data = 0;
    mod_timer(&periodic_timer, jiffies + msecs_to_jiffies(PMD_TIMER_PERIOD_MS));
}

static int pmd_thread_init(void)
{
    struct task_struct *task =
        kthread_create_on_node(pmd_periodic_thread, NULL, -1, "%s", PMD_THREAD_NAME);

    if (task == NULL || IS_ERR(task)) {
        pmd_log_error(" Timer thread creation failed \n");
        return -1;
    }
    pmd_timer_thread = task;
    wake_up_process(task);
    return 0;
}

int pmd_dev_init(void)
{
    int rc;

    if (pmd_board_check() != 0)
        return -1;
    pmd_read_board_type();

    rc = fs_init();
    if (rc != 0)
        goto fail;
    rc = pmd_int_connect();
    if (rc != 0)
        goto fail;
    set_rstn();

    if (ld_pll_init() != 0) {
        rc = -1;
        goto fail;
    }
    if (pmd_dev_sw_download() != 0) {
        rc = -1;
        goto fail;
    }
    rc = pmd_cpu_reset_release();
    if (rc != 0)
        goto fail;

    __mutex_init(&pmd_lock, "&pmd_lock", &pmd_lock_key);
    pmd_lock_ready = 1;
    rc = __register_chrdev(PMD_DEV_MAJOR, 0, PMD_DEV_MINOR_COUNT, PMD_DEV_NAME, &pmd_file_ops);
    if (rc != 0)
        goto fail;
    pmd_chrdev_registered = 1;

    pmd_thread_event_init();
    pmd_timer_init();
    rc = pmd_thread_init();
    if (rc != 0)
        goto fail;
    return 0;

fail:
    pmd_dev_exit();
    return rc;
}

void pmd_dev_exit(void)
{
    uint16_t irq = 0;

    pmd_log_debug("\n");
    /* A request of laser_dev works on the image under pmd_lock: the image goes under it too. */
    if (pmd_lock_ready)
        mutex_lock(&pmd_lock);
    fs_exit();
    if (pmd_lock_ready)
        mutex_unlock(&pmd_lock);

    if (board_get_pmd_alarm_irq(&irq) == 0)
        ext_irq_enable(irq, 0);
    if (periodic_timer.function != NULL)
        del_timer_sync(&periodic_timer);
    if (pmd_chrdev_registered) {
        __unregister_chrdev(PMD_DEV_MAJOR, 0, PMD_DEV_MINOR_COUNT, PMD_DEV_NAME);
        pmd_chrdev_registered = 0;
    }
    if (pmd_timer_thread != NULL) {
        kthread_stop(pmd_timer_thread);
        pmd_timer_thread = NULL;
    }
}
