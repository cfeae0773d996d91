// Replays files through the fuzz targets' entry points once each, without mutation, so that a
// corpus of seeds and of damaged files that once broke a reader runs in every test build (the
// libFuzzer build needs clang). Each fuzz/Name.cpp is compiled in with its entry point renamed
// to QelFuzzName; a file that breaks a reader fails the run as it would fail the fuzzer (a
// sanitizer report, an escaping exception or a trap).
//
//     qel_fuzz_replay <target> <file or folder>...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#define QEL_FUZZ_ENTRY(name) extern "C" int QelFuzz##name(const std::uint8_t* data, std::size_t size);
#include "FuzzEntries.inc"
#undef QEL_FUZZ_ENTRY

namespace {

namespace fs = std::filesystem;

struct Target {
    std::string_view Name;
    int (*Entry)(const std::uint8_t*, std::size_t);
};

constexpr Target Targets[] = {
#define QEL_FUZZ_ENTRY(name) {#name, QelFuzz##name},
#include "FuzzEntries.inc"
#undef QEL_FUZZ_ENTRY
};

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: qel_fuzz_replay <target> <file or folder>...\n";
        return 2;
    }
    const std::string_view name = argv[1];
    const auto target = std::find_if(std::begin(Targets), std::end(Targets), [&](const Target& t) { return t.Name == name; });
    if (target == std::end(Targets)) {
        std::cerr << "no fuzz target " << name << "\n";
        return 2;
    }

    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        const fs::path path = argv[i];
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else if (fs::is_regular_file(path)) {
            files.push_back(path);
        } else {
            std::cerr << path.string() << " is neither a file nor a folder\n";
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::cerr << "no files to replay through " << name << "\n";
        return 2;
    }
    for (const fs::path& file : files) {
        std::cout << name << ": " << file.filename().string() << std::endl;
        // An allocation of exactly the file's size, so that a read past its end is caught.
        const std::vector<std::uint8_t> bytes = ReadFile(file);
        auto copy = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(bytes.size(), 1));
        std::copy(bytes.begin(), bytes.end(), copy.get());
        target->Entry(copy.get(), bytes.size());
    }
    std::cout << name << ": " << files.size() << " files replayed\n";
    return 0;
}
