// How the small tools (fretlox-import, fretlox-render, fretlox-board,
// fretlox-avr) read their command lines. CLI11 parses them; this gives every
// tool the same habits on top: -h and --help print the tool's own usage,
// each option is read where it stands (a fault before --help is refused as
// it would be without it, the last of a repeated option wins), and every
// refusal comes in the same plain words ("--speed needs a positive number,
// not 'fast'"), after the tool's name, with one line of usage under it and
// exit status 2.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fretlox {

// The exit status of a refused command line, the same for every tool.
constexpr int kCommandRefused = 2;

class ToolCommand {
  public:
    struct Words {
        std::string tool;      // "fretlox-board", before every refusal
        std::string usage;     // the whole help, printed by -h and --help
        std::string synopsis;  // the usage in one line, under a refusal
        // The refusal of a word that is no option's and that no place takes:
        // "unknown argument 'x'", "one song at a time: 'x' is a second one".
        std::function<std::string(const std::string& name)> stray;
    };

    explicit ToolCommand(Words words);

    // The tool's options and places. Each value option takes exactly one
    // value and checks it with `Takes`, so that a missing value is refused in
    // the words of a wrong one. A place's checks are held as its word comes:
    // a word that does not fit one goes on to the next, or is refused as
    // no place's.
    CLI::App app;

    // Reads `args` into the options: nothing when the tool goes on, else its
    // exit status, with the usage printed on `out` (0) or the refusal on
    // `err` (2).
    std::optional<int> read(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

    // A refusal the tool finds once the arguments are read, in the same
    // words and with the same line of usage; returns the exit status.
    int refuse(const std::string& why, std::ostream& err) const;

  private:
    void refuseStrays() const;
    std::string whyRefused(const CLI::ParseError& error, const std::vector<std::string>& read);

    Words words_;
};

// A check of an option's value. `needs` says, after the option's name, what
// the option takes ("needs a positive number", "takes all"); a value `fits`
// does not is refused with it and the value ("..., not 'fast'").
CLI::Validator Takes(const std::string& needs, std::function<bool(const std::string&)> fits);

// A whole decimal number and nothing else, or nothing.
std::optional<int> ReadWholeNumber(const std::string& text);
// A number above 0 (a decimal fraction is fine) and nothing else, or nothing.
std::optional<double> ReadPositiveNumber(const std::string& text);

}  // namespace fretlox
