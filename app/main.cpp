// The program's entry point: start-up decides from the command line what runs.
#include <string>
#include <vector>

#include "game/flow/Program.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return Qel::Game::Flow::Program::Main(arguments);
}
