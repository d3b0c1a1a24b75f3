// The load steps of a default board, written out as what they make the platform do and what they
// log, so that a test can say in advance what a load meets with one fault injected: which calls
// it makes (every transfer, allocation and file operation is a fault site, numbered in the order
// the load makes them), which lines it writes, and what it returns.
//
// The chip's side is what the load depends on and nothing more: the reference-clock monitor
// measures on the rising edge of its enable, and the PLL locks at the first status poll once a
// write with its reset released has reached it. Transfers are told apart by direction, client,
// offset, length and result; the bytes they carry are the bring-up tests' concern.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pmd_test {

enum class site_kind { transfer, allocation, file_op, irq, chrdev, thread };
const char *site_kind_name(site_kind kind);

// once: the site alone; onward: the site and every later one of its kind. A short transfer
// reaches the chip and reports one byte less.
enum class fault_mode { once, onward, short_once, short_onward };
const char *fault_mode_name(fault_mode mode);

struct load_fault {
    site_kind kind = site_kind::transfer;
    fault_mode mode = fault_mode::once;
    uint64_t site = 0; // 0: no fault
};

class load_steps {
public:
    explicit load_steps(const load_fault &fault = {});

    int result() const { return result_; }
    // The log of the load, error line numbers as N.
    const std::string &lines() const { return lines_; }
    // "W <client> <header hex> <result>" and "R <client> <header hex> <len> <result>".
    const std::vector<std::string> &transfers() const { return transfers_; }
    // The step each site of a kind belongs to, in site order.
    const std::vector<const char *> &sites(site_kind kind) const;

private:
    struct outcome {
        bool ok;      // the caller got what it asked for
        bool reached; // the chip saw the frame
    };

    int load();
    int pll();
    int download();
    int file_read(const char *name, unsigned length, bool exists);
    int file_read_open(const char *name, unsigned length, bool announce);
    int file_write(const char *name, unsigned length);
    int unwind(int result);

    bool hit(site_kind kind, uint64_t site, bool shortened) const;
    bool site(site_kind kind); // counts a site of the kind; false when the fault hits it
    bool allocate() { return site(site_kind::allocation); }
    bool file_op() { return site(site_kind::file_op); }
    outcome transfer(bool is_read, unsigned client, unsigned offset, unsigned len);
    outcome reg_read(unsigned address) { return transfer(true, 0, address, 4); }
    outcome reg_write(unsigned address) { return transfer(false, 0, address, 4); }
    // A read-modify-write of one field: the write only when the read came back.
    outcome field_write(unsigned address);

    load_fault fault_;
    const char *step_ = "";
    std::vector<const char *> sites_[6];
    std::string lines_;
    std::vector<std::string> transfers_;
    int result_ = 0;
};

// A trace line with the bytes it carried taken out, as load_steps gives it.
std::string transfer_without_data(const std::string &trace_line);

} // namespace pmd_test
