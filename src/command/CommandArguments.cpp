/*
 * Walks a tool's arguments once, left to right, against its option table, and converts text to
 * numbers strictly. The walk ends at the first help request or refusal, so the callbacks of
 * earlier arguments have already run by then and their effects stay.
 */
#include "command/CommandArguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace fretlox {

std::optional<int> ReadWholeNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing end with the text's end refuses a partly read text: "12x" parses as 12 but stops
    // at the x. A value too large for int comes back as an error, while "-5" passes.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ReadPositiveNumber(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "nan" and "inf": the negated comparison catches the first, isfinite
    // the second.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !(value > 0) ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

CommandReading ReadCommand(const std::vector<std::string>& args, const std::vector<CommandOption>& options,
                           const std::function<std::optional<std::string>(const std::string& name)>& name) {
    CommandReading reading;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            reading.help = true;
            return reading;
        }
        const auto option = std::find_if(options.begin(), options.end(), [&](const CommandOption& o) {
            return std::find(o.names.begin(), o.names.end(), arg) != o.names.end();
        });
        std::optional<std::string> refused;
        if (option != options.end()) {
            std::optional<std::string> value;
            // The next word is taken whatever it looks like, so "--help" after such an option is
            // its value.
            if (option->takesValue && i + 1 < args.size()) value = args[++i];
            refused = option->apply(arg, value);
        } else if (arg.size() > 1 && arg[0] == '-') {
            refused = "unknown option '" + arg + "'";
        } else {
            // A lone "-" also lands here, as a name.
            refused = name(arg);
        }
        if (refused) {
            reading.why = *refused;
            return reading;
        }
    }
    return reading;
}

}  // namespace fretlox
