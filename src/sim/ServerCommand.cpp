#include "sim/ServerCommand.h"

#include <cstdio>

namespace fretlox {

std::vector<CommandOption> ServerOptions(double& speed, ServerLog& log) {
    return {
        {{"--log"}, false,
         [&log](const std::string&, const std::optional<std::string>&) -> std::optional<std::string> {
             log = [](double atMs, const std::string& what) {
                 std::printf("%10.1f ms  %s\n", atMs, what.c_str());
                 std::fflush(stdout);
             };
             return std::nullopt;
         }},
        {{"--speed"}, true,
         [&speed](const std::string&, const std::optional<std::string>& value) -> std::optional<std::string> {
             const auto read = value ? ReadPositiveNumber(*value) : std::nullopt;
             if (!read) return "--speed needs a positive number" + (value ? ", not '" + *value + "'" : std::string());
             speed = *read;
             return std::nullopt;
         }},
    };
}

std::optional<SimulatedBoard::Answers> ReadAnswers(const std::string& word) {
    if (word == "every") return SimulatedBoard::Answers::EveryMove;
    if (word == "spec") return SimulatedBoard::Answers::Promised;
    return std::nullopt;
}

CommandOption AnswersOption(SimulatedBoard::Answers& answers) {
    return {{"--answers"}, true,
            [&answers](const std::string&, const std::optional<std::string>& value) -> std::optional<std::string> {
                const auto read = value ? ReadAnswers(*value) : std::nullopt;
                if (!read) return "--answers needs every or spec" + (value ? ", not '" + *value + "'" : std::string());
                answers = *read;
                return std::nullopt;
            }};
}

}  // namespace fretlox
