/*
 * Registers options whose callbacks run later, during parsing, and write through the references
 * taken here, so the caller's variables must outlive the parse.
 */
#include "sim/ServerCommand.h"

#include <cstdio>

#include "command/ToolCommand.h"

namespace fretlox {

void AddServerOptions(CLI::App& app, double& speed, ServerLog& log) {
    app.add_flag_callback("--log", [&log] {
        log = [](double atMs, const std::string& what) {
            std::printf("%10.1f ms  %s\n", atMs, what.c_str());
            // Into a pipe or file, a line would otherwise sit in the buffer until that filled.
            std::fflush(stdout);
        };
    });
    app.add_option_function<std::string>("--speed", [&speed](const std::string& value) {
           // The check below runs first and refuses a value that reads as nothing, so the optional
           // holds a number here.
           speed = *ReadPositiveNumber(value);
       })->check(Takes("needs a positive number", [](const std::string& value) {
        return ReadPositiveNumber(value).has_value();
    }));
}

std::optional<SimulatedBoard::Answers> ReadAnswers(const std::string& word) {
    if (word == "every") return SimulatedBoard::Answers::EveryMove;
    if (word == "promised") return SimulatedBoard::Answers::Promised;
    return std::nullopt;
}

void AddAnswersOption(CLI::App& app, SimulatedBoard::Answers& answers) {
    app.add_option_function<std::string>("--answers", [&answers](const std::string& value) {
           answers = *ReadAnswers(value);
       })->check(Takes("needs every or promised", [](const std::string& value) { return ReadAnswers(value).has_value(); }));
}

}  // namespace fretlox
