#include "script.h"

#include "user_input/bounded_file.h"

namespace tools {

script_parse parse_script(const std::string &text, const std::string &source, unsigned first_line)
{
    script_parse parsed;
    unsigned line = first_line;
    script_command command{{}, source, line};
    std::string word;
    bool in_word = false; // a word has begun, even an empty quoted one
    char quote = 0;
    unsigned quote_line = line;

    auto end_word = [&] {
        if (in_word)
            command.words.push_back(word);
        word.clear();
        in_word = false;
    };
    auto end_command = [&] {
        end_word();
        if (!command.words.empty())
            parsed.commands.push_back(command);
        command = script_command{{}, source, line};
    };

    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        // A word cannot carry one to a command, and a message naming the word would print it.
        if (c == '\0') {
            parsed.commands.clear();
            parsed.error = source + ":" + std::to_string(line) + ": a NUL byte, which no command takes";
            return parsed;
        }
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
            if (c == '\n')
                line++;
            continue;
        }
        if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\' || text[i + 1] == '$')) {
                word += text[++i];
            } else {
                word += c;
                if (c == '\n')
                    line++;
            }
            continue;
        }
        if (c == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == '\n') {
                line++;
            } else {
                word += text[i + 1];
                in_word = true;
            }
            i++;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            quote_line = line;
            in_word = true;
            continue;
        }
        if (c == '#' && !in_word) {
            while (i + 1 < text.size() && text[i + 1] != '\n')
                i++;
            continue;
        }
        if (c == ';') {
            end_command();
            continue;
        }
        if (c == '\n') {
            end_command();
            line++;
            command.line = line;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            end_word();
            if (command.words.empty())
                command.line = line;
            continue;
        }
        if (!in_word && command.words.empty())
            command.line = line;
        word += c;
        in_word = true;
    }
    if (quote != 0) {
        parsed.commands.clear();
        parsed.error = source + ":" + std::to_string(quote_line) + ": the quote " + std::string(1, quote) +
                       " opened here is not closed";
        return parsed;
    }
    end_command();
    return parsed;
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
