// The text a person gives either tool, read and checked as the tool reads and checks it before it
// touches a board or a device: the command line's options and words (pmd-board's --set, --board,
// --reglog, --module, -c, -f, pmdctl's --device, --read-only), scripts with source, expect and
// quotes, board profiles, access-log rules, and the files a command names (@FILE data), with the
// driver's own tables for the names in them.
//
// An input is a tool byte (even: pmd-board, odd: pmdctl) and up to four parts separated by NUL
// bytes: the command line's arguments, one a line, then the files "a", "b" and "c" in the working
// directory, which the arguments and the scripts may name (--board a, -f b, source c, @a).
// Beyond the sanitizers: a check ends in ok or a usage error and no other status, a command
// line refused says why, and every command checked comes from the text given.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "tools/command_layer/command_set.h"
#include "tools/command_layer/output.h"
#include "tools/command_layer/session.h"
#include "tools/pmd-board/board_commands.h"
#include "tools/pmd-board/command_line.h"
#include "tools/pmd-board/reglog.h"
#include "tools/pmdctl/command_line.h"

namespace {

const char *const file_names[3] = {"a", "b", "c"};

// A directory of the run's own, where the files go and the relative names lead: the working
// directory while an input runs, and libFuzzer's own again after it, which reads its corpus by
// names relative to it.
class scratch_directory {
public:
    scratch_directory()
    {
        char dir[] = "/tmp/pmd-text-fuzz-XXXXXX";
        PMD_FUZZ_CHECK(mkdtemp(dir) != nullptr, "cannot make a scratch directory");
        dir_ = dir;
        PMD_FUZZ_CHECK(getcwd(before_, sizeof before_) != nullptr, "no working directory");
    }
    ~scratch_directory()
    {
        for (const char *name : file_names)
            unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }
    void enter() const { PMD_FUZZ_CHECK(chdir(dir_.c_str()) == 0, "cannot enter %s", dir_.c_str()); }
    void leave() const { PMD_FUZZ_CHECK(chdir(before_) == 0, "cannot go back to %s", before_); }

private:
    std::string dir_;
    char before_[4096];
};

std::vector<std::string> parts_of(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0 && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(4);
    return parts;
}

void write_file(const char *name, const std::string &text)
{
    FILE *f = std::fopen(name, "wb");
    PMD_FUZZ_CHECK(f != nullptr, "cannot write %s", name);
    PMD_FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fclose(f) == 0,
                   "cannot write %s", name);
}

// What a check may end in: every command fine, or the first that is not told as a usage error.
void check_commands(const tools::script_sources &cl)
{
    for (const auto &c : cl.commands) {
        PMD_FUZZ_CHECK(!c.words.empty(), "a command of no words from %s", c.where().c_str());
        PMD_FUZZ_CHECK(!c.source.empty(), "a command from nowhere");
    }
    tools::command_context ctx;
    ctx.check_only = true;
    const int status = tools::check_script(ctx, cl.commands, cl.session);
    PMD_FUZZ_CHECK(status == tools::exit_ok || status == tools::exit_usage, "a check ended in %d", status);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const scratch_directory scratch;
    scratch.enter();
    struct leave_after {
        ~leave_after() { scratch.leave(); }
    } leave;
    const bool board_tool = data[0] % 2 == 0;
    const std::vector<std::string> parts = parts_of(data + 1, size - 1);
    for (int i = 0; i < 3; i++)
        write_file(file_names[i], parts[i + 1]);

    std::vector<std::string> args = {board_tool ? "pmd-board" : "pmdctl"};
    size_t at = 0;
    while (at <= parts[0].size() && args.size() < 64) {
        const size_t end = parts[0].find('\n', at);
        args.push_back(parts[0].substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());

    bool help = false;
    bool version = false;
    if (board_tool) {
        pmd_board::use_board_commands();
        tools::output_set_program("pmd-board");
        pmd_board::command_line cl;
        const std::string refused = pmd_board::parse_command_line(argc, argv.data(), cl, &help, &version);
        if (!refused.empty() || !cl.error.empty() || help || version)
            return 0;
        for (const auto &[text, rule] : cl.reglog_rules) {
            pmd_board::reglog_rule parsed;
            PMD_FUZZ_CHECK(pmd_board::reglog_parse(text, &parsed).empty(), "a rule taken by the command line is refused");
            pmd_board::reglog_check_rule(rule);
        }
        check_commands(cl);
    } else {
        tools::set_tool_commands({});
        tools::output_set_program("pmdctl");
        pmdctl::command_line cl;
        const std::string refused = pmdctl::parse_command_line(argc, argv.data(), cl);
        if (!refused.empty() || cl.help || cl.version || !cl.error.empty())
            return 0;
        // The words after the options, as pmdctl's main takes them.
        if (!cl.rest.empty())
            cl.add(tools::expand_sources(tools::commands_of_arguments(cl.rest)));
        if (!cl.error.empty())
            return 0;
        PMD_FUZZ_CHECK(!cl.device.empty(), "a command line taken with no device");
        check_commands(cl);
    }
    return 0;
}
