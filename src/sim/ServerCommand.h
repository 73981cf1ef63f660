// The options every board server takes, fretlox-board and fretlox-avr alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "command/CommandArguments.h"

namespace fretlox {

using ServerLog = std::function<void(double atMs, const std::string& what)>;

// --speed FACTOR (a number above 0) into speed, --log (each line printed
// on standard output at once, with its time) into log.
std::vector<CommandOption> ServerOptions(double& speed, ServerLog& log);

}  // namespace fretlox
