// The kernel log as dmesg prints it, plain and with each line's level (dmesg -r).
#include <gtest/gtest.h>

#include <string>

#include "driver/platform/kernel_log.h"
#include "host/kernel_log.h"

namespace {

// Each row: the printk calls, then the raw log; the plain log is the same without the levels.
TEST(KernelLog, RawLogLeadsEachLineWithTheLevelOfTheCallThatBeganIt)
{
    struct row {
        std::vector<const char *> calls;
        const char *raw;
        const char *plain;
    };
    const row rows[] = {
        {{"<3>an error\n", "no level\n", "<7>debug\n"}, "<3>an error\n<4>no level\n<7>debug\n",
         "an error\nno level\ndebug\n"},
        // A call that leaves its line open is continued by the next, whose level is not shown.
        {{"<6>half ", "<2>and the rest\n", "<0>two\nlines\n"}, "<6>half and the rest\n<0>two\n<0>lines\n",
         "half and the rest\ntwo\nlines\n"},
        {{"<5>unended"}, "<5>unended", "unended"},
        {{"<1>\n", "\n"}, "<1>\n<4>\n", "\n\n"},
        {{}, "", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.raw);
        host::log_clear();
        for (const char *call : r.calls)
            printk("%s", call);
        EXPECT_EQ(host::dmesg_raw(), r.raw);
        EXPECT_EQ(host::dmesg(), r.plain);
    }
    host::log_clear();
}

} // namespace
