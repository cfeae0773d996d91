// The program's entry point. The command line, the data search and the game loop arrive with
// the game flow; until then the program only says what it is.
#include <iostream>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::cerr << "qel: the game loop is not built yet; this binary only links the engine libraries.\n";
    return 1;
}
