// A stand-in for the external upscaler, for the tests of its driver: it takes the same
// arguments ("-i" in "-o" out "-n" model "-s" scale "-f" "png"), writes every PNG image of the
// input folder enlarged "-s" times (each pixel repeated) under the same name into the output
// folder, and exits with 0. Environment variables change what it does:
//   QEL_FAKE_RECORD=file   first writes its arguments, one a line, and "cwd=" its folder there
//   QEL_FAKE_STARTS=file   first appends one line "start" there, so that a test counts its starts
//   QEL_FAKE_SCALE=n       enlarges n times instead of "-s" times
//   QEL_FAKE_LINES=n       prints lines "out 1", "err 2", "out 3", ... alternating between its
//                          standard output and standard error
//   QEL_FAKE_LONG=n        prints one line of n "x" on its standard output
//   QEL_FAKE_GRANDCHILD=1  starts a process of its own that sleeps until it is killed
//   QEL_FAKE_SKIP=1        leaves out the first image (in name order)
//   QEL_FAKE_SLEEP=1       after the images, prints "sleeping" and sleeps until it is killed
//   QEL_FAKE_EXIT=n        exits with n
// Bad arguments end it with exit code 2 and a line on standard error.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/Png.h"

namespace fs = std::filesystem;

namespace {

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

int Usage(const std::string& why) {
    std::cerr << "fake upscaler: " << why << std::endl;
    return 2;
}

[[noreturn]] void SleepForever() {
    for (;;) pause();
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const char* record = Env("QEL_FAKE_RECORD")) {
        std::ofstream out(record, std::ios::binary);
        for (const std::string& arg : args) out << arg << "\n";
        out << "cwd=" << fs::current_path().string() << "\n";
    }
    if (const char* starts = Env("QEL_FAKE_STARTS")) std::ofstream(starts, std::ios::binary | std::ios::app) << "start\n";
    if (const char* lines = Env("QEL_FAKE_LINES")) {
        const int n = std::atoi(lines);
        for (int i = 1; i <= n; ++i) {
            if (i % 2 == 1) std::cout << "out " << i << std::endl;
            else std::cerr << "err " << i << std::endl;
        }
    }
    if (const char* length = Env("QEL_FAKE_LONG")) std::cout << std::string(std::strtoul(length, nullptr, 10), 'x') << std::endl;
    if (Env("QEL_FAKE_GRANDCHILD")) {
        const pid_t pid = fork();
        if (pid == 0) SleepForever();
        if (pid < 0) return Usage("fork failed");
    }

    if (args.size() != 10 || args[0] != "-i" || args[2] != "-o" || args[4] != "-n" || args[6] != "-s" || args[8] != "-f" ||
        args[9] != "png")
        return Usage("usage: -i in -o out -n model -s scale -f png");
    const fs::path in = args[1], out = args[3];
    const char* forced = Env("QEL_FAKE_SCALE");
    const int scale = std::atoi(forced ? forced : args[7].c_str());
    if (scale < 1 || scale > 16) return Usage("bad scale " + std::string(forced ? forced : args[7]));

    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(in))
        if (entry.path().extension() == ".png") images.push_back(entry.path());
    std::sort(images.begin(), images.end());
    if (Env("QEL_FAKE_SKIP") && !images.empty()) images.erase(images.begin());
    for (const fs::path& path : images) {
        const std::vector<std::uint8_t> bytes = ReadFile(path);
        const Qel::Formats::Png::Image image = Qel::Formats::Png::Decode(bytes);
        const int w = image.Width * scale, h = image.Height * scale;
        std::vector<std::uint8_t> big(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::copy_n(image.Rgba.begin() + ((y / scale) * image.Width + x / scale) * 4, 4,
                            big.begin() + (static_cast<std::ptrdiff_t>(y) * w + x) * 4);
        const std::vector<std::uint8_t> png = Qel::Formats::Png::Encode(big, w, h, true);
        std::ofstream(out / path.filename(), std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                      static_cast<std::streamsize>(png.size()));
        std::cout << path.filename().string() << " done" << std::endl;
    }
    if (Env("QEL_FAKE_SLEEP")) {
        std::cout << "sleeping" << std::endl;
        SleepForever();
    }
    if (const char* code = Env("QEL_FAKE_EXIT")) return std::atoi(code);
    return 0;
}
