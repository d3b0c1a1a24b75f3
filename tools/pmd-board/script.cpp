/*
 * Splits text into commands and their words in one pass, a character at a time, with shell-like
 * quotes, escapes and comments. The open quote, whether a word has begun and the current line are
 * the state carried between characters. Each command records its source and line for later
 * messages. An error empties the command list, so a caller never gets part of a script along with
 * an error.
 */
#include "script.h"

namespace board {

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
        // Tests in_word rather than the text, so that '' still gives an empty word.
        if (in_word)
            command.words.push_back(word);
        word.clear();
        in_word = false;
    };
    auto end_command = [&] {
        end_word();
        // Blank lines, comments and repeated semicolons leave no words and so add no command.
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
        // Inside single quotes a backslash is an ordinary character, and a newline stays in the
        // word but is still counted.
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
            // An escaped newline vanishes without ending the word: ab, backslash, newline, cd
            // gives abcd. A backslash as the very last character falls through and is kept as
            // text.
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
        // A # inside a word is plain text, as in a#b. The skip stops before the newline, which
        // then ends the command and is counted as usual.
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
            // end_command stamped the new command with the line just finished, so it is set again
            // after the count.
            command.line = line;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            end_word();
            if (command.words.empty())
                command.line = line;
            continue;
        }
        // Moves the command to the line of its first word, which an escaped newline before it may
        // have pushed down.
        if (!in_word && command.words.empty())
            command.line = line;
        word += c;
        in_word = true;
    }
    if (quote != 0) {
        parsed.commands.clear();
        // Names the line where the quote opened, as the scan has by now run to the end of the
        // text.
        parsed.error = source + ":" + std::to_string(quote_line) + ": the quote " + std::string(1, quote) +
                       " opened here is not closed";
        return parsed;
    }
    // The last command may have no newline or semicolon after it.
    end_command();
    return parsed;
}

} // namespace board
