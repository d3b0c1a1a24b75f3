// --json without a JSON library, for the target's pmdctl, which leaves nlohmann-json to the host's
// tools: the same record kept as a small tree and printed as pmd-board's json_nlohmann.cpp prints it with
// nlohmann-json (keys in byte order, no blanks, control characters escaped, UTF-8 kept as it is
// and each invalid sequence replaced by U+FFFD), which a test holds the two to.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tools/command_layer/json_output.h"
#include "tools/command_layer/streams.h"

namespace tools {
namespace {

struct value {
    enum class kind { signed_number, unsigned_number, boolean, real, text, array, object };
    kind what = kind::object;
    long long s = 0;
    unsigned long long u = 0;
    bool b = false;
    double r = 0;
    std::string t;
    std::vector<value> items;
    std::vector<std::pair<std::string, value>> members; // kept in key order

    value &member(const std::string &key)
    {
        auto at = members.begin();
        while (at != members.end() && at->first < key)
            ++at;
        if (at == members.end() || at->first != key)
            at = members.insert(at, {key, value{}});
        return at->second;
    }
};

value of(long long n)
{
    value v;
    v.what = value::kind::signed_number;
    v.s = n;
    return v;
}

value of(unsigned long long n)
{
    value v;
    v.what = value::kind::unsigned_number;
    v.u = n;
    return v;
}

value of(bool b)
{
    value v;
    v.what = value::kind::boolean;
    v.b = b;
    return v;
}

value of(const std::string &text)
{
    value v;
    v.what = value::kind::text;
    v.t = text;
    return v;
}

value array_of(std::vector<value> items)
{
    value v;
    v.what = value::kind::array;
    v.items = std::move(items);
    return v;
}

// The length of the UTF-8 sequence that byte s[i] leads and is whole at, or 0 where it is none:
// a lead byte that leads nothing, a sequence cut short or ended by a byte that cannot follow
// (*bad_at: where), overlong forms and surrogates refused as a strict decoder refuses them.
size_t utf8_sequence(const std::string &s, size_t i, size_t *bad_at)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // what the second byte may be
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        *bad_at = i + 1; // no lead byte: it alone is replaced
        return 0;
    }
    for (size_t k = 1; k < length; k++) {
        if (i + k >= s.size()) {
            *bad_at = s.size();
            return 0;
        }
        const unsigned char c = byte(i + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
            *bad_at = i + k; // the byte that cannot follow starts afresh
            return 0;
        }
    }
    return length;
}

void write_text(const std::string &s, std::string *out)
{
    *out += '"';
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            size_t bad_at = 0;
            if (const size_t length = utf8_sequence(s, i, &bad_at); length != 0) {
                out->append(s, i, length);
                i += length;
            } else {
                *out += "\xEF\xBF\xBD";
                i = bad_at;
            }
            continue;
        }
        switch (c) {
        case '"': *out += "\\\""; break;
        case '\\': *out += "\\\\"; break;
        case '\b': *out += "\\b"; break;
        case '\f': *out += "\\f"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        case '\t': *out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                *out += escaped;
            } else {
                *out += static_cast<char>(c);
            }
        }
        i++;
    }
    *out += '"';
}

// The fewest digits that read back as the same double, with ".0" on a whole number.
void write_real(double r, std::string *out)
{
    if (!std::isfinite(r)) {
        *out += "null";
        return;
    }
    char text[40];
    for (int digits = 1; digits <= 17; digits++) {
        std::snprintf(text, sizeof text, "%.*g", digits, r);
        if (std::strtod(text, nullptr) == r)
            break;
    }
    const std::string shown = text;
    *out += shown;
    if (shown.find_first_of(".en") == std::string::npos)
        *out += ".0";
}

void write(const value &v, std::string *out)
{
    switch (v.what) {
    case value::kind::signed_number: *out += std::to_string(v.s); break;
    case value::kind::unsigned_number: *out += std::to_string(v.u); break;
    case value::kind::boolean: *out += v.b ? "true" : "false"; break;
    case value::kind::real: write_real(v.r, out); break;
    case value::kind::text: write_text(v.t, out); break;
    case value::kind::array:
        *out += '[';
        for (size_t i = 0; i < v.items.size(); i++) {
            if (i > 0)
                *out += ',';
            write(v.items[i], out);
        }
        *out += ']';
        break;
    case value::kind::object:
        *out += '{';
        for (size_t i = 0; i < v.members.size(); i++) {
            if (i > 0)
                *out += ',';
            write_text(v.members[i].first, out);
            *out += ':';
            write(v.members[i].second, out);
        }
        *out += '}';
        break;
    }
}

bool enabled = false;
bool open_record = false;
value record;
value nowhere;

// The record of the command running now; fields set outside a record go nowhere.
value &current_record()
{
    if (!enabled || !open_record) {
        nowhere = value{};
        return nowhere;
    }
    return record;
}

} // namespace

void json_set_enabled(bool on)
{
    enabled = on;
}

bool json_enabled()
{
    return enabled;
}

bool json_record_open()
{
    return enabled && open_record;
}

void json_begin(const std::string &where, const std::vector<std::string> &words)
{
    if (!enabled)
        return;
    record = value{};
    record.member("where") = of(where);
    open_record = true;
    json_set("command", words);
}

void json_add_output(const std::string &text)
{
    value &out = record.member("output");
    if (out.what != value::kind::text)
        out = of(std::string());
    out.t += text;
}

void json_end(const char *status, const std::string &error)
{
    if (!json_record_open())
        return;
    record.member("status") = of(std::string(status));
    if (!error.empty())
        record.member("error") = of(error);
    open_record = false;
    std::string line;
    write(record, &line);
    write_out(line + "\n");
}

void json_set_signed(const char *key, long long n)
{
    current_record().member(key) = of(n);
}

void json_set_unsigned(const char *key, unsigned long long n)
{
    current_record().member(key) = of(n);
}

void json_set(const char *key, bool b)
{
    current_record().member(key) = of(b);
}

void json_set(const char *key, double r)
{
    value v;
    v.what = value::kind::real;
    v.r = r;
    current_record().member(key) = v;
}

void json_set(const char *key, const std::string &text)
{
    current_record().member(key) = of(text);
}

void json_set(const char *key, const std::vector<std::string> &texts)
{
    std::vector<value> items;
    for (const auto &t : texts)
        items.push_back(of(t));
    current_record().member(key) = array_of(std::move(items));
}

void json_set(const char *key, const std::vector<uint8_t> &bytes)
{
    std::vector<value> items;
    for (const uint8_t b : bytes)
        items.push_back(of(static_cast<unsigned long long>(b)));
    current_record().member(key) = array_of(std::move(items));
}

void json_set_numbers(const char *key, const std::vector<long long> &numbers)
{
    std::vector<value> items;
    for (const long long n : numbers)
        items.push_back(of(n));
    current_record().member(key) = array_of(std::move(items));
}

void json_append(const char *key, const std::vector<json_member> &members)
{
    value object;
    for (const json_member &m : members) {
        value &slot = object.member(m.key);
        if (const auto *n = std::get_if<long long>(&m.value))
            slot = of(*n);
        else if (const auto *u = std::get_if<unsigned long long>(&m.value))
            slot = of(*u);
        else if (const auto *b = std::get_if<bool>(&m.value))
            slot = of(*b);
        else if (const auto *t = std::get_if<std::string>(&m.value))
            slot = of(*t);
        else
            for (const auto &[name, number] : std::get<json_named_numbers>(m.value))
                slot.member(name) = of(number);
    }
    value &list = current_record().member(key);
    if (list.what != value::kind::array)
        list = array_of({});
    list.items.push_back(std::move(object));
}

} // namespace tools
