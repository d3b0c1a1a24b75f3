#include "load_steps.h"

#include <cstdio>

#include "tests/support/bringup.h"
#include "tests/support/driver_fixture.h"

namespace pmd_test {
namespace {

constexpr int eio = 5;
constexpr int ebusy = 16;
constexpr unsigned reg_file_size = 284;
// Indexed by the client number that goes into the frame: register accesses use 0, the firmware
// chunk uses 1.
constexpr const char *client_names[] = {"REG", "IRAM", "DRAM"};

// Takes one string and then up to two longs, in that order; a format that uses fewer leaves the
// rest ignored. Text beyond 159 characters is cut.
std::string printed(const char *format, const char *text, long a = 0, long b = 0)
{
    char out[160];
    std::snprintf(out, sizeof out, format, text, a, b);
    return out;
}

std::string file_line(const std::string &message)
{
    return dbg("pmd_dev_file_op", message);
}

} // namespace

const char *site_kind_name(site_kind kind)
{
    // In the order of the enumerators, which also index sites_; a new kind needs an entry here and
    // a slot there.
    static const char *const names[] = {"transfer",           "allocation",          "file operation",
                                        "interrupt connection", "chrdev registration", "thread creation"};
    return names[static_cast<int>(kind)];
}

const char *fault_mode_name(fault_mode mode)
{
    static const char *const names[] = {"fails", "fails from there on", "comes short",
                                        "comes short from there on"};
    return names[static_cast<int>(mode)];
}

load_steps::load_steps(const load_fault &fault) : fault_(fault)
{
    result_ = load();
}

const std::vector<const char *> &load_steps::sites(site_kind kind) const
{
    return sites_[static_cast<int>(kind)];
}

bool load_steps::hit(site_kind kind, uint64_t site, bool shortened) const
{
    const bool shortening = fault_.mode == fault_mode::short_once || fault_.mode == fault_mode::short_onward;
    const bool onward = fault_.mode == fault_mode::onward || fault_.mode == fault_mode::short_onward;
    // With mode onward and site 3, sites 3, 4, 5 and so on of that kind are hit, but only when
    // asked with shortened false; the short modes answer only to shortened true.
    return fault_.site != 0 && fault_.kind == kind && shortening == shortened &&
           (site == fault_.site || (onward && site > fault_.site));
}

bool load_steps::site(site_kind kind)
{
    auto &sites = sites_[static_cast<int>(kind)];
    // Pushed before the check, so that the new size is this site's number, counted from 1. Only
    // the pointer is kept, so step_ must point to a string literal.
    sites.push_back(step_);
    return !hit(kind, sites.size(), false);
}

load_steps::outcome load_steps::transfer(bool is_read, unsigned client, unsigned offset, unsigned len)
{
    lines_ += transfer_line(is_read, client_names[client], offset, len);
    // The frame's buffer comes first: without it nothing goes out and nothing more is said.
    if (!allocate())
        return {false, false};
    // Must come before the shortened check, which takes the number of the site counted here.
    const bool refused = !site(site_kind::transfer);
    // A write's result counts the 6-byte header too: a 4-byte register write expects 10, reports 9
    // when short and -1 when refused.
    const int expected = static_cast<int>(is_read ? len : len + 6);
    const bool shortened = hit(site_kind::transfer, sites(site_kind::transfer).size(), true);
    const int got = refused ? -1 : shortened && expected > 0 ? expected - 1 : expected;
    char frame[96];
    if (is_read)
        std::snprintf(frame, sizeof frame, "R %u 07010000%04x %u %d", client, offset, len, got);
    else
        std::snprintf(frame, sizeof frame, "W %u 07000000%04x %d", client, offset, got);
    transfers_.push_back(frame);
    if (got != expected)
        lines_ += err("pmd_dev_i2c_op",
                      is_read ? "Error in read operation to PMD\n" : "Error in write operation to PMD\n");
    // A short transfer is not ok but has reached the chip, a difference pll() depends on.
    return {got == expected, !refused};
}

load_steps::outcome load_steps::field_write(unsigned address)
{
    if (!reg_read(address).ok)
        return {false, false};
    return reg_write(address);
}

int load_steps::unwind(int result)
{
    lines_ += dbg("pmd_dev_exit", "\n");
    return result;
}

// Every call counted, the way the driver's file access makes them: a read opens, reads the open
// file's attributes, reads and closes; a write looks the file up (there is none yet), takes away
// whatever lies at the replacement's name, makes the replacement, writes, syncs and closes it,
// renames it over the file and syncs the directory, whose failure alone does not fail the write;
// a write that fails takes its replacement away.
int load_steps::file_read(const char *name, unsigned length, bool exists)
{
    lines_ += file_line(printed("client %s read operation in length %ld \n", name, length));
    const bool opened = file_op();
    // The order of the tests matters: the attributes are a counted call only when there is a file
    // that opened.
    if (!opened || !exists || !file_op()) {
        if (opened && exists)
            file_op(); // the close after the attributes failed
        lines_ += file_line(printed("Failed to open %s file\n", name));
        return -1;
    }
    return file_read_open(name, length, false);
}

int load_steps::file_read_open(const char *name, unsigned length, bool announce)
{
    if (announce)
        lines_ += file_line(printed("client %s read operation in length %ld \n", name, length));
    const long count = file_op() ? static_cast<long>(length) : -eio;
    // A failed read logs twice, here and below with -5 as the count. The close between them is
    // made either way and its result ignored.
    if (count <= 0)
        lines_ += file_line(printed("Failed to read from %s\n", name));
    file_op();
    if (count == static_cast<long>(length))
        return 0;
    lines_ += file_line(printed("%s operation performed on only %ld out of %ld asked \n", name, count, length));
    return -1;
}

int load_steps::file_write(const char *name, unsigned length)
{
    lines_ += file_line(printed("client %s write operation in length %ld \n", name, length));
    // The lookups: of the file as an open finds it, of the name itself, which find none, and of
    // the name's directory; a failed one fails the write.
    for (int lookup = 0; lookup < 3; lookup++) {
        if (!file_op()) {
            lines_ += file_line(printed("Failed to open %s file\n", name));
            return -1;
        }
    }
    file_op(); // the leftover's unlink, whose result is not looked at
    if (!file_op()) {
        lines_ += file_line(printed("Failed to open %s file\n", name));
        return -1;
    }
    const long count = file_op() ? static_cast<long>(length) : -eio;
    if (count != static_cast<long>(length)) {
        lines_ += file_line(printed("Failed to write to %s\n", name));
        file_op();
        file_op();
        lines_ += file_line(printed("%s operation performed on only %ld out of %ld asked \n", name, count, length));
        return -1;
    }
    if (!file_op()) {
        lines_ += file_line(printed("Failed to sync %s\n", name));
        file_op();
        file_op();
        return -1;
    }
    if (!file_op() || !file_op()) {
        lines_ += file_line(printed("Failed to replace %s file\n", name));
        file_op();
        return -1;
    }
    bool dir_synced = file_op();
    if (dir_synced) {
        dir_synced = file_op();
        file_op();
    }
    if (!dir_synced)
        lines_ += file_line(printed("Failed to sync the directory of %s\n", name));
    return 0;
}

int load_steps::pll()
{
    step_ = "PLL: reference clock";
    field_write(0x2A0);
    const bool monitor_started = field_write(0x2A0).reached;
    // The status read stands first so that it is made even when the monitor never started. A short
    // enabling write still counts as started.
    if (!reg_read(0x2A4).ok || !monitor_started) {
        lines_ += err("ld_pll_init", "pll error: External reference clock frequency failure");
        return -1;
    }
    step_ = "PLL: loop settings";
    // Sticky state of register 0x65C: after its read or one of its writes fails, the later guarded
    // writes make no transfer, yet the sequence goes on.
    int kept = reg_read(0x65C).ok ? 0 : -1;
    bool started = false;
    const auto guarded_write = [&](bool releases_reset) {
        if (kept != 0)
            return;
        const outcome written = reg_write(0x65C);
        started = started || (releases_reset && written.reached);
        kept = written.ok ? 0 : -1;
    };
    guarded_write(false);
    guarded_write(false);
    guarded_write(false);
    step_ = "PLL: dividers";
    for (unsigned address : {0x660u, 0x66Cu, 0x670u, 0x674u, 0x678u, 0x67Cu, 0x680u})
        field_write(address);
    step_ = "PLL: reset released";
    // If this write is refused, started stays false and all 1023 polls are made before the lock
    // error. If it is only short, the first poll locks, the next guarded write is skipped, the
    // clock writes still go out and pll() returns -1.
    guarded_write(true);
    step_ = "PLL: lock poll";
    bool locked = false;
    for (int poll = 0; poll < 1023 && !locked; poll++)
        locked = reg_read(0x668).ok && started;
    if (!locked) {
        lines_ += err("ld_pll_init", "PLL lock has failed");
        return -1;
    }
    step_ = "PLL: post-reset released";
    guarded_write(true);
    step_ = "PLL: clocks and resets";
    // Results are ignored here, as for the dividers; a repeated address is a separate read and
    // write.
    for (unsigned address : {0x284u, 0x288u, 0x284u, 0x288u, 0x288u})
        field_write(address);
    return kept;
}

int load_steps::download()
{
    const std::vector<uint8_t> image = test_firmware();
    const unsigned len = static_cast<unsigned>(image.size());
    step_ = "firmware: length";
    if (!file_op()) {
        lines_ += dbg("pmd_get_file_len", "Fail to open pmd_sw_img \n");
        return -1;
    }
    // From here the image is open, so each failure must count its close; on success
    // file_read_open() counts it.
    if (!file_op()) {
        file_op(); // the image closed
        lines_ += err("pmd_get_file_len", "Fail to read the attributes of /etc/pmd_fw_img.bin \n");
        return -1;
    }
    lines_ += dbg("pmd_get_file_len", printed("File %s len = %ld \n", "/etc/pmd_fw_img.bin", len));
    step_ = "firmware: image";
    if (!allocate()) {
        file_op(); // the image closed
        return -1;
    }
    // The bytes come from the file the length came from.
    if (file_read_open("IRAM", len, true) != 0)
        return -1;
    // The test image is one chunk, shorter than 16 bytes: the last pass.
    step_ = "firmware: chunk";
    const std::string sum =
        dbg("file_checksum", "file checksum " + std::to_string(chunk_checksum(image.data(), image.size())) + " \n");
    lines_ += sum;
    // The read-back is made only after a complete write, and the second checksum line only after
    // both.
    if (!transfer(false, 1, 0, len).ok || !transfer(true, 1, 0, len).ok)
        return -1;
    lines_ += sum;
    return 0;
}

// With no fault the file operations number 15: one for the missing calibration file, ten to write
// it, four for the firmware image. Transfers number 40, and allocations 42, one per transfer plus
// the register file and the image.
int load_steps::load()
{
    step_ = "register file";
    lines_ += dbg("fs_init", "PMD block LD_LIA offset 0 \n") + dbg("fs_init", "PMD block CRT offset f0 \n") +
              dbg("fs_init", "Reg file size 284 \n");
    if (!allocate()) {
        lines_ += err("fs_init", "Reg file allocation failed \n");
        return unwind(-1);
    }
    // No calibration file yet: the read finds none, and the write makes it.
    if (file_read("REG", reg_file_size, false) != 0 && file_write("REG", reg_file_size) != 0)
        return unwind(-1);
    step_ = "alarm interrupt";
    lines_ += dbg("pmd_int_connect", "\n");
    if (!site(site_kind::irq))
        return unwind(-ebusy);
    lines_ += dbg("set_rstn", "rstn gpio set to inactive \n");
    if (pll() != 0)
        return unwind(-1);
    if (download() != 0)
        return unwind(-1);
    step_ = "CPU reset released";
    // Unlike the field writes in pll(), a failure of either half ends the load.
    if (!reg_read(0x288).ok || !reg_write(0x288).ok)
        return unwind(-1);
    step_ = "control device";
    if (!site(site_kind::chrdev))
        return unwind(-ebusy);
    step_ = "worker thread";
    if (!site(site_kind::thread)) {
        lines_ += err("pmd_thread_init", " Timer thread creation failed \n");
        return unwind(-1);
    }
    return 0;
}

// "W 0 0700000002a011223344 10" becomes "W 0 0700000002a0 10", the header being 12 hex digits. "R
// 0 0701000002a4 4 4 00000001" becomes "R 0 0701000002a4 4 4"; whatever follows the last space is
// dropped, so a read line must still have its data field.
std::string transfer_without_data(const std::string &trace_line)
{
    // "W c frame result" keeps the frame's 6-byte header; "R c header len result data" loses data.
    const size_t frame = trace_line.find(' ', 2) + 1;
    if (trace_line[0] == 'W')
        return trace_line.substr(0, frame + 12) + trace_line.substr(trace_line.rfind(' '));
    return trace_line.substr(0, trace_line.rfind(' '));
}

} // namespace pmd_test
