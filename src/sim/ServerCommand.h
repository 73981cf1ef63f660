// The options every board server takes, fretlox-board and fretlox-avr alike.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sim/SimulatedBoard.h"

namespace CLI {
class App;
}

namespace fretlox {

using ServerLog = std::function<void(double atMs, const std::string& what)>;

// --speed FACTOR (a number above 0) into speed, --log (each line printed
// on standard output at once, with its time) into log.
void AddServerOptions(CLI::App& app, double& speed, ServerLog& log);

// --answers every|promised into answers: every move answered, as our firmware
// does, or only the reports the protocol promises. The board model's alone:
// a firmware answers as it answers.
void AddAnswersOption(CLI::App& app, SimulatedBoard::Answers& answers);
// "every" or "promised"; nothing for any other word.
std::optional<SimulatedBoard::Answers> ReadAnswers(const std::string& word);

}  // namespace fretlox
