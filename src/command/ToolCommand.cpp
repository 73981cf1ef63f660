#include "command/ToolCommand.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace fretlox {
namespace {

// A refusal in the tool's own words, thrown while the arguments are read.
class CommandRefusal : public CLI::ParseError {
  public:
    explicit CommandRefusal(const std::string& why) : CLI::ParseError("CommandRefusal", why, kCommandRefused) {}
};

// A word as an option's name and the value joined to it: "--speed=2" and
// "-oOUT" as CLI11 splits them, any other word as itself with no value.
std::pair<std::string, std::string> SplitWord(const std::string& word) {
    if (word.rfind("--", 0) == 0) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos) return {word, {}};
        return {word.substr(0, equals), word.substr(equals + 1)};
    }
    if (word.size() > 2 && word[0] == '-') return {word.substr(0, 2), word.substr(2)};
    return {word, {}};
}

// The option's name as it was typed last among the words read, so that
// "-o" is answered as "-o" and "--output" as "--output".
std::string TypedName(const CLI::Option& option, const std::vector<std::string>& read) {
    for (auto word = read.rbegin(); word != read.rend(); ++word) {
        const std::string name = SplitWord(*word).first;
        if (name.size() > 1 && name[0] == '-' && option.check_name(name)) return name;
    }
    return option.get_name();
}

}  // namespace

std::optional<int> ReadWholeNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ReadPositiveNumber(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !(value > 0) ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

CLI::Validator Takes(const std::string& needs, std::function<bool(const std::string&)> fits) {
    return CLI::Validator(
        [needs, fits = std::move(fits)](std::string& value) -> std::string {
            if (fits(value)) return {};
            return value.empty() ? needs : needs + ", not '" + value + "'";
        },
        needs);
}

ToolCommand::ToolCommand(Words words) : words_(std::move(words)) {
    // The tool's usage is its own text, with every option's explanation;
    // CLI11's help flag gives way to one that prints it.
    app.set_help_flag();
    // A word no option or place takes is kept, to be refused in the tool's
    // words rather than CLI11's.
    app.allow_extras();
    // A place's check is held as its word comes; a word that fails it is
    // left for the next place, or refused as no place's.
    app.validate_positionals();
    // A flag is given by its name alone: "--log=1" is refused, not read as
    // a flag's value.
    app.option_defaults()->disable_flag_override();
    app.add_flag_callback("-h,--help", [this] {
        refuseStrays();
        throw CLI::CallForHelp();
    });
}

void ToolCommand::refuseStrays() const {
    const std::vector<std::string> left = app.remaining();
    if (left.empty()) return;
    const std::string& word = left.front();
    throw CommandRefusal(word.size() > 1 && word[0] == '-' ? "unknown option '" + word + "'" : words_.stray(word));
}

std::optional<int> ToolCommand::read(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Each option is checked and takes effect as its word comes, so that the
    // words are read in their order: the first fault is the one refused, a
    // later --help does not hide it, and a repeated option's last value wins.
    for (CLI::Option* option : app.get_options()) {
        if (!option->get_positional()) {
            option->trigger_on_parse();
        } else {
            // CLI11 takes "-3" for a name where no option -3 is; to these
            // tools a word starting with '-' is an option's, and "-3" an
            // unknown one rather than a file that is not there.
            option->check(CLI::Validator(
                [](std::string& word) { return word.size() > 1 && word[0] == '-' ? "an option" : ""; }, ""));
        }
    }
    std::vector<std::string> unread(args.rbegin(), args.rend());  // CLI11 takes them from the back
    try {
        app.parse(unread);
    } catch (const CLI::CallForHelp&) {
        out << words_.usage;
        return 0;
    } catch (const CLI::ParseError& error) {
        const std::vector<std::string> read(args.begin(), args.end() - static_cast<std::ptrdiff_t>(unread.size()));
        return refuse(whyRefused(error, read), err);
    }
    try {
        refuseStrays();
    } catch (const CommandRefusal& refusal) {
        return refuse(refusal.what(), err);
    }
    return std::nullopt;
}

int ToolCommand::refuse(const std::string& why, std::ostream& err) const {
    err << words_.tool << ": " << why << "\n"
        << "usage: " << words_.synopsis << " (--help for more)\n";
    return kCommandRefused;
}

std::string ToolCommand::whyRefused(const CLI::ParseError& error, const std::vector<std::string>& read) {
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ValidationError*>(&error)) {
        // CLI11 names the option before what its check said:
        // "--speed: needs a positive number, not 'fast'".
        const size_t colon = what.find(": ");
        const CLI::Option* option =
            colon == std::string::npos ? nullptr : app.get_option_no_throw(what.substr(0, colon));
        if (option) return TypedName(*option, read) + " " + what.substr(colon + 2);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && !read.empty()) {
        // The last word read is an option whose value did not come, or a
        // flag given one.
        const auto [name, value] = SplitWord(read.back());
        CLI::Option* option = app.get_option_no_throw(name);
        if (option && option->get_items_expected_max() == 0)
            return name + " takes no value" + (value.empty() ? std::string() : ", not '" + value + "'");
        if (option) {
            try {
                return name + " " + option->get_validator()->get_description();
            } catch (const CLI::OptionNotFound&) {
                return name + " needs a value";
            }
        }
    }
    return what;
}

}  // namespace fretlox
