/*
 * Finds a resource by scanning the table in order until its null-named end entry.
 */
#include "engine/core/Resources.h"

namespace Qel::Engine {

std::span<const std::uint8_t> FindResource(std::string_view name) {
    for (const EmbeddedResource* r = EmbeddedResourceTable(); r->Name; ++r)
        if (name == r->Name) return {r->Data, r->Size};
    return {};
}

} // namespace Qel::Engine
