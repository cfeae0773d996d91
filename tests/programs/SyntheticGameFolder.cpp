// Writes the synthetic game into a folder, for a developer to play it with
// QEL_DATA_DIR=DIR qel: the campaign's six levels (the scripted play layout as level 7, the
// others small), the beta demo's three levels, the fall, the stream, the between-level
// screens, the title and the movies. Options: --large (level 7 at about a real level's size)
// and --no-demo.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "tests/fixtures/SyntheticGame.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    bool large = false, demo = true;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--large") large = true;
        else if (arg == "--no-demo") demo = false;
        else if (!arg.starts_with("--") && folder.empty()) folder = arg;
        else {
            std::cerr << "qel_synthetic_game: unknown argument " << arg << "\n";
            folder.clear();
            break;
        }
    }
    if (folder.empty()) {
        std::cerr << "usage: qel_synthetic_game DIR [--large] [--no-demo]\n";
        return 2;
    }
    try {
        Qel::Tests::SyntheticGameSize size = Qel::Tests::SyntheticGameSize::Playthrough(large);
        size.Demo = demo;
        // The fixture's folder goes with it: its tree is copied out first.
        const Qel::Tests::SyntheticGame game(size);
        fs::create_directories(folder);
        fs::copy(game.Root(), folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::cout << "Wrote the synthetic game into " << fs::absolute(folder).string()
                  << "; play it with QEL_DATA_DIR=" << folder << " qel\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qel_synthetic_game: " << e.what() << "\n";
        return 1;
    }
}
