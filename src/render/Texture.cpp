#include "render/Texture.h"

#include "render/Bitmap.h"

#include <utility>

namespace tarn {

Texture::~Texture() = default;

void Texture::setBitmap(std::shared_ptr<Bitmap> newBitmap) {
    bitmap = std::move(newBitmap);
}

glm::vec2 Texture::getSize() const {
    if (!bitmap) {
        // A back end may let the bitmap go once the device holds the pixels.
        return glm::vec2(static_cast<float>(width), static_cast<float>(height));
    }
    return glm::vec2(static_cast<float>(bitmap->width), static_cast<float>(bitmap->height));
}

} // namespace tarn
