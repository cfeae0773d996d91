#include "formats/Bni.h"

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
    auto animation = std::make_shared<SpriteAnimation>(name, Index.Data, std::int64_t{entry.Offset} + 4);
    Animations.emplace(name, animation);
    return animation;
}

} // namespace Qel::Formats
