// A program that ends while the upscaler it started runs, for the test that its exit hook
// leaves no process of the upscaler's group behind. Arguments: the tool folder (installed for
// the digest given), the digest, the input and output folders, and how to end once the
// upscaler runs: "exit" (a normal exit), "term" or "int" (the signal, with its default action).
// It prints "running" first.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "game/tools/hd/RealEsrgan.h"

using namespace Qel::Engine::Upscale;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: folder digest in out exit|term|int" << std::endl;
        return 2;
    }
    const std::string how = argv[5];
    const RealEsrgan tool = RealEsrgan::Install(argv[1], UpscalerSource{"http://0.0.0.0/nothing", argv[2]});
    tool.Run(argv[3], argv[4], UpscaleModel::General, 2, [&](int) {
        std::cout << "running" << std::endl;
        if (how == "term") std::raise(SIGTERM);
        else if (how == "int") std::raise(SIGINT);
        std::exit(0);
    });
    std::cerr << "the upscaler ended by itself" << std::endl;
    return 3;
}
