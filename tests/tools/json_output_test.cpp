// --json's records, as each tool's printer prints them: this file is built with pmd-board's
// (nlohmann-json) and with pmdctl's own (json_lines.cpp), and both must print the same lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_layer/json_output.h"

namespace {

// Runs fill between json_begin and json_end, so whatever it sets lands in the one open record, and
// returns the captured stdout, newline included. The where, command, status and error fields are
// the same for each case; fill is a plain function pointer, so only lambdas without captures fit.
std::string record_of(void (*fill)())
{
    tools::json_set_enabled(true);
    testing::internal::CaptureStdout();
    tools::json_begin("-c:1", {"reg", "read", "CRT.CPU_STATUS"});
    fill();
    tools::json_end("failed", "why");
    // The switch outlives this call, so it is turned off again before the next test runs.
    tools::json_set_enabled(false);
    return testing::internal::GetCapturedStdout();
}

TEST(JsonOutput, FieldsOfEveryKindInKeyOrder)
{
    const struct {
        void (*fill)();
        const char *line;
    } cases[] = {
        {[] {}, R"({"command":["reg","read","CRT.CPU_STATUS"],"error":"why","status":"failed","where":"-c:1"})"},
        {[] {
             tools::json_set("result", -1L);
             tools::json_set("offset", 0x288u);
             // 2^64 - 1 fits neither a signed 64-bit integer nor, exactly, a double, so its digits
             // come out right only if the value stays unsigned throughout.
             tools::json_set("big", 18446744073709551615ull);
             tools::json_set("loaded", false);
             tools::json_set("ms", 803.92);
             // A whole double keeps its ".0", so a reader can tell it from an integer field.
             tools::json_set("whole", 2.0);
             tools::json_set("data", std::vector<uint8_t>{0, 0x7f, 0xff});
             tools::json_set("words", std::vector<uint16_t>{1, 0xffff});
             tools::json_set("lines", std::vector<std::string>{"a", ""});
         },
         R"({"big":18446744073709551615,"command":["reg","read","CRT.CPU_STATUS"],"data":[0,127,255],"error":"why","lines":["a",""],"loaded":false,"ms":803.92,"offset":648,"result":-1,"status":"failed","where":"-c:1","whole":2.0,"words":[1,65535]})"},
        {[] {
             tools::json_append("registers", {{"name", std::string("CRT.CPU_STATUS")},
                                              {"value", 3ull},
                                              {"fields", tools::json_named_numbers{{"b", 1}, {"a", 2}}}});
             // A second append under the same key adds an element to the array instead of
             // replacing the first. Keys are sorted inside nested objects too: b then a above
             // prints as a then b.
             tools::json_append("registers", {{"name", std::string("X")}, {"signed", -5LL}, {"on", true}});
             // Successive pieces of output join into one string field, with their newlines
             // escaped.
             tools::json_add_output("line 1\n");
             tools::json_add_output("line 2\n");
         },
         R"({"command":["reg","read","CRT.CPU_STATUS"],"error":"why","output":"line 1\nline 2\n","registers":[{"fields":{"a":2,"b":1},"name":"CRT.CPU_STATUS","value":3},{"name":"X","on":true,"signed":-5}],"status":"failed","where":"-c:1"})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(record_of(c.fill), std::string(c.line) + "\n");
}

// Text as it may come from a word or a device: quotes and backslashes, control characters,
// UTF-8 kept as it is, and each invalid sequence replaced by U+FFFD.
TEST(JsonOutput, TextIsEscapedAndInvalidUtf8Replaced)
{
    // An incomplete but so far valid sequence becomes one U+FFFD: e2 82 before "A" gives one, and
    // the "A" survives. Where the second byte cannot follow the first, each byte is replaced on
    // its own: the surrogate ed a0 80 gives three, and f4 90 80 80, above U+10FFFF, gives four.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
        {"\b\f\n\r\t\x01\x1f\x7f", "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\""},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"\xff", "\"\xef\xbf\xbd\""},
        {"a\xc3", "\"a\xef\xbf\xbd\""},
        {"\xe2\x82" "A", "\"\xef\xbf\xbd" "A\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\x80\xc3\xa9", "\"\xef\xbf\xbd\xc3\xa9\""},
    };
    for (const auto &c : cases) {
        tools::json_set_enabled(true);
        testing::internal::CaptureStdout();
        tools::json_begin(c.text, {});
        // An empty error text leaves the error key out of the record, while the empty command list
        // still prints as [].
        tools::json_end("ok", "");
        tools::json_set_enabled(false);
        const std::string line = testing::internal::GetCapturedStdout();
        EXPECT_EQ(line, "{\"command\":[],\"status\":\"ok\",\"where\":" + c.shown + "}\n") << c.shown;
    }
}

// Covers both ways to be outside a record: output switched off, and switched on with no json_begin
// yet. Neither field may turn up in the record opened afterwards.
TEST(JsonOutput, FieldsOutsideARecordGoNowhere)
{
    tools::json_set("result", 1L);
    tools::json_set_enabled(true);
    tools::json_set("stray", true);
    testing::internal::CaptureStdout();
    tools::json_begin("x", {});
    tools::json_end("ok", "");
    tools::json_set_enabled(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), R"({"command":[],"status":"ok","where":"x"})" "\n");
}

} // namespace
