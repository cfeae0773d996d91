#pragma once
// File bytes kept by several decoders at once (an archive and the sprite animations cut from
// it): shared and read-only, so replacing a file's data never leaves a dangling view.
#include <cstdint>
#include <memory>
#include <vector>

namespace Qel::Formats {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline SharedBytes ShareBytes(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

} // namespace Qel::Formats
