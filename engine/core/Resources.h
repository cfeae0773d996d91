#pragma once
// Resources embedded in the executable (shader programs, the window icon), by name.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Qel::Engine {

struct EmbeddedResource {
    const char* Name;
    const unsigned char* Data;
    std::size_t Size;
};

// The generated table, ended by an entry with a null name.
const EmbeddedResource* EmbeddedResourceTable();

// The bytes of the named resource; empty when there is none.
std::span<const std::uint8_t> FindResource(std::string_view name);

} // namespace Qel::Engine
