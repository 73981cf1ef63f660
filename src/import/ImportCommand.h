// fretlox-import's command line: a MIDI or karaoke file in, a song the robot
// plays on time as far as it can out, and a short report. A function of its
// arguments and two streams, so tests run it without a process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace fretlox {

// Exit codes: 0 written, 2 refused (the reason on `err`).
int ImportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fretlox
