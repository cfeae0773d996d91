/*
 * Decodes archive entries lazily. The Get methods return a cached object when there is one;
 * otherwise they look the name up in the index, decode the entry from the shared bytes and cache
 * the result. The Find methods wrap them, turning absent names and std::out_of_range into null.
 */
#include "formats/Bni.h"

#include <stdexcept>

namespace Qel::Formats {

std::shared_ptr<const Texture> Bni::GetImage(const std::string& name) {
    if (auto it = Images.find(name); it != Images.end()) return it->second;
    const auto& entry = Index.Get(name);
    auto image = std::make_shared<const Texture>(Texture::Parse(name, *Index.Data, entry.Offset));
    Images.emplace(name, image);
    return image;
}

std::shared_ptr<SpriteAnimation> Bni::GetAnimation(const std::string& name) {
    if (auto it = Animations.find(name); it != Animations.end()) return it->second;
    const auto& entry = Index.Get(name);
    // The animation table begins 4 bytes into the entry; the sum is taken in 64 bits so that it
    // cannot wrap.
    auto animation = std::make_shared<SpriteAnimation>(name, Index.Data, std::int64_t{entry.Offset} + 4);
    Animations.emplace(name, animation);
    return animation;
}

std::shared_ptr<const Texture> Bni::FindImage(const std::string& name) {
    if (auto it = Images.find(name); it != Images.end()) return it->second;
    if (!Index.Entries.contains(name)) return nullptr;
    try {
        return GetImage(name);
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

std::shared_ptr<SpriteAnimation> Bni::FindAnimation(const std::string& name) {
    if (!Index.Entries.contains(name) && !Animations.contains(name)) return nullptr;
    try {
        auto animation = GetAnimation(name);
        // Decoded frames are cached, so a second look costs one lookup per frame.
        for (std::int32_t i = 0; i < animation->FrameCount; ++i)
            animation->GetFrame(i);
        // Every frame decoded without throwing, so later GetFrame calls on this animation will not
        // fail.
        return animation;
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

} // namespace Qel::Formats
