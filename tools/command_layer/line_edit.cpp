#include "line_edit.h"

#include <algorithm>
#include <cstdio>

namespace tools {
namespace {

constexpr size_t sequence_max = 16; // parameter bytes of an escape sequence before it is dropped

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string move(unsigned count, char direction)
{
    return count == 0 ? std::string() : "\033[" + std::to_string(count) + direction;
}

// The words in columns across the terminal's width, each row ended for a terminal in raw mode.
std::string in_columns(const std::vector<std::string> &words, unsigned columns)
{
    size_t width = 0;
    for (const auto &w : words)
        width = std::max(width, w.size());
    width += 2;
    const size_t per_row = std::max<size_t>(1, columns / width);
    const size_t rows = (words.size() + per_row - 1) / per_row;
    std::string out;
    for (size_t r = 0; r < rows; r++) {
        for (size_t c = 0; c < per_row; c++) {
            const size_t i = c * rows + r;
            if (i >= words.size())
                break;
            const bool last = c + 1 == per_row || (c + 1) * rows + r >= words.size();
            out += words[i] + (last ? std::string() : std::string(width - words[i].size(), ' '));
        }
        out += "\r\n";
    }
    return out;
}

} // namespace

bool key_decoder::feed(unsigned char byte, key *k)
{
    auto give = [k, this](key_kind kind) {
        *k = {kind, 0};
        state_ = state::plain;
        return true;
    };
    switch (state_) {
    case state::plain:
        switch (byte) {
        case 0x01: return give(key_kind::home);
        case 0x02: return give(key_kind::left);
        case 0x03: return give(key_kind::cancel);
        case 0x04: return give(key_kind::end_or_erase);
        case 0x05: return give(key_kind::end);
        case 0x06: return give(key_kind::right);
        case 0x08: return give(key_kind::backspace);
        case 0x09: return give(key_kind::tab);
        case 0x0a:
        case 0x0d: return give(key_kind::enter);
        case 0x0b: return give(key_kind::kill_to_end);
        case 0x0c: return give(key_kind::redraw);
        case 0x0e: return give(key_kind::down);
        case 0x10: return give(key_kind::up);
        case 0x15: return give(key_kind::kill_to_start);
        case 0x17: return give(key_kind::kill_word);
        case 0x1b: state_ = state::escape; return false;
        case 0x7f: return give(key_kind::backspace);
        default: break;
        }
        if (byte < 0x20)
            return false; // a control character that means nothing here
        *k = {key_kind::text, static_cast<char>(byte)};
        return true;
    case state::escape:
        state_ = byte == '[' ? state::csi : byte == 'O' ? state::ss3 : state::plain;
        params_.clear();
        return false;
    case state::too_long:
        if (byte >= 0x40 && byte <= 0x7e)
            state_ = state::plain;
        return false;
    case state::csi:
        if ((byte >= '0' && byte <= '9') || byte == ';') {
            params_ += static_cast<char>(byte);
            if (params_.size() > sequence_max)
                state_ = state::too_long;
            return false;
        }
        [[fallthrough]];
    case state::ss3:
        state_ = state::plain;
        switch (byte) {
        case 'A': return give(key_kind::up);
        case 'B': return give(key_kind::down);
        case 'C': return give(key_kind::right);
        case 'D': return give(key_kind::left);
        case 'H': return give(key_kind::home);
        case 'F': return give(key_kind::end);
        case '~': {
            const std::string first = params_.substr(0, params_.find(';'));
            if (first == "1" || first == "7")
                return give(key_kind::home);
            if (first == "4" || first == "8")
                return give(key_kind::end);
            if (first == "3")
                return give(key_kind::erase);
            return false;
        }
        default: return false;
        }
    }
    return false;
}

void line_history::add(const std::string &line)
{
    if (line.empty() || (!lines.empty() && lines.back() == line))
        return;
    lines.push_back(line);
    if (lines.size() > max_lines)
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(lines.size() - max_lines));
}

std::string line_history::file_text() const
{
    std::string text = "_HiStOrY_V2_\n";
    for (const auto &line : lines) {
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '\\') {
                text += "\\\\";
            } else if (byte <= ' ' || byte == 0x7f) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", byte);
                text += octal;
            } else {
                text += c;
            }
        }
        text += '\n';
    }
    return text;
}

void line_history::load(const std::string &text)
{
    lines.clear();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string written = text.substr(at, end - at);
        at = end + 1;
        if (written == "_HiStOrY_V2_")
            continue;
        std::string line;
        for (size_t i = 0; i < written.size(); i++) {
            if (written[i] == '\\' && i + 3 < written.size() && written[i + 1] >= '0' && written[i + 1] <= '3' &&
                written[i + 2] >= '0' && written[i + 2] <= '7' && written[i + 3] >= '0' && written[i + 3] <= '7') {
                line += static_cast<char>(((written[i + 1] - '0') << 6) | ((written[i + 2] - '0') << 3) | (written[i + 3] - '0'));
                i += 3;
            } else if (written[i] == '\\' && i + 1 < written.size() && written[i + 1] == '\\') {
                line += '\\';
                i++;
            } else {
                line += written[i];
            }
        }
        add(line);
    }
}

line_edit::line_edit(const line_history *history, std::function<std::vector<std::string>(const std::string &)> complete)
    : history_(history), complete_(std::move(complete)), recalled_(history != nullptr ? history->lines.size() : 0)
{
}

void line_edit::insert(const std::string &text)
{
    line_.insert(cursor_, text);
    cursor_ += text.size();
}

void line_edit::erase_range(size_t from, size_t to)
{
    line_.erase(from, to - from);
    cursor_ = from;
}

void line_edit::recall(size_t index)
{
    recalled_ = index;
    line_ = index < history_->lines.size() ? history_->lines[index] : typed_;
    cursor_ = line_.size();
}

// The word before the cursor: the one candidate in its place, and a blank after it unless it is a
// directory; or what all candidates start with; or, at a second Tab, the candidates listed.
void line_edit::complete()
{
    const std::string before = line_.substr(0, cursor_);
    const size_t last = before.find_last_of(" \t;");
    const size_t start = last == std::string::npos ? 0 : last + 1;
    const std::string word = before.substr(start);
    const std::vector<std::string> offers = complete_ ? complete_(before) : std::vector<std::string>();
    if (offers.empty())
        return;
    std::string replacement = offers[0];
    for (const auto &offer : offers) {
        size_t same = 0;
        while (same < replacement.size() && same < offer.size() && replacement[same] == offer[same])
            same++;
        replacement.resize(same);
    }
    if (offers.size() == 1 && replacement.back() != '/')
        replacement += ' ';
    // Longer, or in the names' own case (they are found in any).
    if (replacement.size() > word.size() || (replacement.size() == word.size() && replacement != word) ||
        (offers.size() == 1 && replacement != word)) {
        erase_range(start, cursor_);
        insert(replacement);
    } else if (offers.size() > 1 && tab_before_) {
        listed_ = offers;
    }
}

line_edit::outcome line_edit::press(const key &k)
{
    const bool was_tab = k.kind == key_kind::tab;
    switch (k.kind) {
    case key_kind::text: insert(std::string(1, k.ch)); break;
    case key_kind::enter: tab_before_ = false; return outcome::done;
    case key_kind::backspace:
        if (cursor_ > 0)
            erase_range(cursor_ - 1, cursor_);
        break;
    case key_kind::end_or_erase:
        if (line_.empty())
            return outcome::end_of_input;
        [[fallthrough]];
    case key_kind::erase:
        if (cursor_ < line_.size())
            line_.erase(cursor_, 1);
        break;
    case key_kind::left: cursor_ -= cursor_ > 0 ? 1 : 0; break;
    case key_kind::right: cursor_ += cursor_ < line_.size() ? 1 : 0; break;
    case key_kind::home: cursor_ = 0; break;
    case key_kind::end: cursor_ = line_.size(); break;
    case key_kind::up:
        if (history_ != nullptr && recalled_ > 0) {
            if (recalled_ == history_->lines.size())
                typed_ = line_;
            recall(recalled_ - 1);
        }
        break;
    case key_kind::down:
        if (history_ != nullptr && recalled_ < history_->lines.size())
            recall(recalled_ + 1);
        break;
    case key_kind::tab: complete(); break;
    case key_kind::kill_to_end: line_.erase(cursor_); break;
    case key_kind::kill_to_start: erase_range(0, cursor_); break;
    case key_kind::kill_word: {
        size_t from = cursor_;
        while (from > 0 && is_blank(line_[from - 1]))
            from--;
        while (from > 0 && !is_blank(line_[from - 1]))
            from--;
        erase_range(from, cursor_);
        break;
    }
    case key_kind::cancel: return outcome::cancelled;
    case key_kind::redraw: clear_screen_ = true; break;
    }
    tab_before_ = was_tab;
    return outcome::editing;
}

std::string line_edit::screen(const std::string &prompt, unsigned columns)
{
    columns = std::max(columns, 1u);
    std::string out;
    if (clear_screen_) {
        out += "\033[H\033[2J";
        clear_screen_ = false;
    } else if (!listed_.empty()) {
        // Below the line as it is shown, then the line again under the list.
        out += move(shown_rows_ - 1 - cursor_row_, 'B') + "\r\n" + in_columns(listed_, columns);
        listed_.clear();
    } else {
        out += move(cursor_row_, 'A') + "\r";
    }
    out += "\033[J" + prompt + line_;
    const size_t end = prompt.size() + line_.size();
    // At the last column the terminal holds its cursor there until the next character: move it on.
    if (end > 0 && end % columns == 0)
        out += "\r\n";
    const size_t end_row = end / columns;
    const size_t at = prompt.size() + cursor_;
    const size_t row = at / columns;
    out += move(static_cast<unsigned>(end_row - row), 'A') + "\r" + move(static_cast<unsigned>(at % columns), 'C');
    cursor_row_ = static_cast<unsigned>(row);
    shown_rows_ = static_cast<unsigned>(end_row + 1);
    return out;
}

} // namespace tools
