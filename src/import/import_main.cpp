// fretlox-import: a song for the robot from a MIDI or karaoke file.
#include <iostream>
#include <string>
#include <vector>

#include "import/ImportCommand.h"

int main(int argc, char* argv[]) {
    return fretlox::ImportCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
