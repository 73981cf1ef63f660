// fretlox-import: a song for the robot from a MIDI or karaoke file.
#include <iostream>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "import/ImportCommand.h"

int main(int argc, char* argv[]) {
#if defined(__GLIBC__)
    // The arranger's searches build and drop their tables many times over; a
    // heap handed back to the system after each, and taken again page by
    // page, cost a tenth of a short import. The tool lives for milliseconds.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
    return fretlox::ImportCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
