// fretlox-render: hear a song as the robot would play it, without the robot.
#include <iostream>
#include <string>
#include <vector>

#include "sound/RenderCommand.h"

int main(int argc, char* argv[]) {
    return fretlox::RenderCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
