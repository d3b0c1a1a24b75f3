#include "script.h"

#include "user_input/bounded_file.h"

namespace tools {

namespace {

// A script's text split into commands and words a character at a time, as a shell splits it,
// each command with the line it starts on.
class script_splitter {
public:
    script_splitter(const std::string &text, const std::string &source, unsigned first_line)
        : text_(text), source_(source), line_(first_line), quote_line_(first_line), command_{{}, source, first_line}
    {
    }

    script_parse split()
    {
        for (at_ = 0; at_ < text_.size(); at_++) {
            // A word cannot carry one to a command, and a message naming the word would print it.
            if (text_[at_] == '\0')
                return refused(line_, "a NUL byte, which no command takes");
            take(text_[at_]);
        }
        if (quote_ != 0)
            return refused(quote_line_, "the quote " + std::string(1, quote_) + " opened here is not closed");
        end_command();
        return parsed_;
    }

private:
    void take(char c)
    {
        if (quote_ == '\'')
            single_quoted(c);
        else if (quote_ == '"')
            double_quoted(c);
        else if (c == '\\' && at_ + 1 < text_.size())
            escaped();
        else if (c == '\'' || c == '"')
            open_quote(c);
        else if (c == '#' && !in_word_)
            comment();
        else if (c == ';')
            end_command();
        else if (c == '\n')
            end_line();
        else if (c == ' ' || c == '\t' || c == '\r')
            blank();
        else
            plain(c);
    }

    // '...' keeps everything as it is.
    void single_quoted(char c)
    {
        if (c == '\'')
            quote_ = 0;
        else
            word_ += c;
        if (c == '\n')
            line_++;
    }

    // "..." too, but that a backslash escapes " \ and $.
    void double_quoted(char c)
    {
        if (c == '"') {
            quote_ = 0;
        } else if (c == '\\' && at_ + 1 < text_.size() &&
                   (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\' || text_[at_ + 1] == '$')) {
            word_ += text_[++at_];
        } else {
            word_ += c;
            if (c == '\n')
                line_++;
        }
    }

    // Outside quotes a backslash keeps the next character; a backslash-newline joins two lines.
    void escaped()
    {
        if (text_[at_ + 1] == '\n') {
            line_++;
        } else {
            word_ += text_[at_ + 1];
            in_word_ = true;
        }
        at_++;
    }

    void open_quote(char c)
    {
        quote_ = c;
        quote_line_ = line_;
        in_word_ = true;
    }

    // To the end of the line.
    void comment()
    {
        while (at_ + 1 < text_.size() && text_[at_ + 1] != '\n')
            at_++;
    }

    void end_line()
    {
        end_command();
        line_++;
        command_.line = line_;
    }

    void blank()
    {
        end_word();
        if (command_.words.empty())
            command_.line = line_;
    }

    void plain(char c)
    {
        if (!in_word_ && command_.words.empty())
            command_.line = line_;
        word_ += c;
        in_word_ = true;
    }

    void end_word()
    {
        if (in_word_)
            command_.words.push_back(word_);
        word_.clear();
        in_word_ = false;
    }

    void end_command()
    {
        end_word();
        if (!command_.words.empty())
            parsed_.commands.push_back(command_);
        command_ = script_command{{}, source_, line_};
    }

    script_parse refused(unsigned line, const std::string &why)
    {
        parsed_.commands.clear();
        parsed_.error = source_ + ":" + std::to_string(line) + ": " + why;
        return parsed_;
    }

    const std::string &text_;
    const std::string &source_;
    size_t at_ = 0;
    unsigned line_;
    unsigned quote_line_;
    char quote_ = 0;
    bool in_word_ = false; // a word has begun, even an empty quoted one
    std::string word_;
    script_command command_;
    script_parse parsed_;
};

} // namespace

script_parse parse_script(const std::string &text, const std::string &source, unsigned first_line)
{
    return script_splitter(text, source, first_line).split();
}

script_parse parse_typed(const std::string &text, const std::string &source, unsigned first_line)
{
    script_parse parsed = parse_script(text, source, first_line);
    for (auto &c : parsed.commands)
        c.typed = true;
    return parsed;
}

std::string read_script_file(const std::string &path, std::string *text)
{
    return user_input::read_bounded_file(path, script_bytes_max, text);
}

namespace {

constexpr unsigned source_depth_max = 16;

// *read: the bytes every source of one expansion has read so far, which together are held to the
// bound of one script, so that files sourcing each other many times over end soon.
script_parse expand(const script_parse &parsed, unsigned depth, size_t *read)
{
    if (!parsed.error.empty())
        return parsed;
    script_parse out;
    for (const auto &c : parsed.commands) {
        if (c.words[0] != "source") {
            out.commands.push_back(c);
            continue;
        }
        if (c.words.size() != 2) {
            out.error = c.where() + ": source FILE";
            break;
        }
        const std::string &path = c.words[1];
        if (depth >= source_depth_max) {
            out.error = c.where() + ": source " + path + ": sources nested " + std::to_string(depth) +
                        " deep (a file that sources itself?)";
            break;
        }
        std::string text;
        if (const std::string why = read_script_file(path, &text); !why.empty()) {
            out.error = c.where() + ": source: cannot read " + path + ": " + why;
            break;
        }
        *read += text.size();
        if (*read > script_bytes_max) {
            out.error = c.where() + ": source " + path + ": the sources read hold more than " +
                        std::to_string(script_bytes_max) + " bytes in all (files that source each other?)";
            break;
        }
        script_parse inner = expand(parse_script(text, path), depth + 1, read);
        if (!inner.error.empty()) {
            out.error = inner.error;
            break;
        }
        out.commands.insert(out.commands.end(), inner.commands.begin(), inner.commands.end());
    }
    if (!out.error.empty())
        out.commands.clear();
    return out;
}

} // namespace

script_parse expand_sources(const script_parse &parsed)
{
    size_t read = 0;
    return expand(parsed, 0, &read);
}

} // namespace tools
