// The command-line reader of the small tools (fretlox-import, fretlox-render,
// fretlox-board, fretlox-avr):
// each option is a row of a table with the words it answers to and what it
// does with its value, so that every tool refuses, asks and helps alike.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fretlox {

struct CommandOption {
    std::vector<std::string> names;  // "-o", "--output"
    bool takesValue = false;
    // Takes the name as typed and the value (nothing when the option was the
    // last argument, and for an option without one); returns why it is
    // refused, or nothing.
    std::function<std::optional<std::string>(const std::string& typed, const std::optional<std::string>& value)>
        apply;
};

struct CommandReading {
    bool help = false;  // -h or --help: print the usage, nothing else
    std::string why;    // why the arguments are refused; empty when they are not
};

// Reads the arguments in order. A word that is no option's is a name, handed
// to `name` (which refuses one too many); a word starting with '-' that no
// row answers to is an unknown option.
CommandReading ReadCommand(const std::vector<std::string>& args, const std::vector<CommandOption>& options,
                           const std::function<std::optional<std::string>(const std::string& name)>& name);

// A whole decimal number and nothing else, or nothing.
std::optional<int> ReadWholeNumber(const std::string& text);
// A number above 0 (a decimal fraction is fine) and nothing else, or nothing.
std::optional<double> ReadPositiveNumber(const std::string& text);

}  // namespace fretlox
