#pragma once
// A frame dump of a capture run: Count images, one every Every frames, written into Folder as
// "frame000.bmp", "frame001.bmp", ...
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Format.h"
#include "engine/core/Records.h"

namespace Qel::Game::Tools {

struct FrameDump {
    std::string Folder{};
    std::int32_t Count = 0;
    std::int32_t Every = 4;

    bool operator==(const FrameDump&) const = default;
    std::string ToString() const {
        return Engine::Cat("FrameDump { Folder = ", Folder, ", Count = ", Count, ", Every = ", Every, " }");
    }

    // Reads "folder,count[,every]": count and every are whole numbers of at least 1 (every 4 when
    // left out); parts after the third are ignored. Throws std::invalid_argument naming what is
    // wrong and the text.
    static FrameDump Parse(std::string_view text);

    // The file of frame n: none unless n is a multiple of Every and n / Every is below Count.
    // Every below 1 counts as 1.
    std::optional<std::filesystem::path> PathOf(std::int32_t n) const;
    // Whether frame n is the dump's last (n / Every >= Count - 1).
    bool IsLast(std::int32_t n) const;

private:
    std::int32_t Step() const { return Every < 1 ? 1 : Every; }
};

} // namespace Qel::Game::Tools

template <> struct std::hash<Qel::Game::Tools::FrameDump> {
    std::size_t operator()(const Qel::Game::Tools::FrameDump& f) const noexcept {
        return Qel::Engine::HashAll(f.Folder, f.Count, f.Every);
    }
};
