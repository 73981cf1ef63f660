// fretlox-render's command line: a .song or a MIDI file in, its sound as the
// robot would play it out as a WAV file. A function of its arguments and two
// streams, so tests run it without a process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace fretlox {

// Exit codes: 0 written, 2 refused (the reason on `err`).
int RenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fretlox
