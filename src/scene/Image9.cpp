#include "scene/Image9.h"

#include "core/Log.h"
#include "render/VertexData.h"
#include "scene/SceneFile.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarn {

void Image9::loadAttributes(const std::map<std::string, Value>& attributes) {
    Image::loadAttributes(attributes);
    auto found = attributes.find("corner");
    if (found != attributes.end()) {
        float number = 0.0f;
        if (SceneFile::parseNumber(found->second.toString(), number)) {
            corner = number;
        } else {
            log("Image9: attribute \"corner\" is not a number: \"%s\" (in %s); ignored",
                found->second.toString().c_str(), SceneFile::current().c_str());
        }
    }
    frame = buildNinePatch();
    frameOutdated = false;
}

void Image9::rebuildFrame() const {
    if (sourceFrame.getTexture() && corner != 0.0f) {
        frame = buildNinePatch();
    }
}

SpriteFrame Image9::buildNinePatch() const {
    const Rect uv = sourceFrame.getUVBounds();
    const float u0 = uv.x;
    const float v0 = uv.y;
    const float u1 = uv.x + uv.width;
    const float v1 = uv.y + uv.height;
    const glm::vec2 sourceSize = sourceFrame.getSize();
    // The texture's corner covers the same share of the picture as the corner does of its logical
    // size. A frame without size (none set, or a picture that failed to load) has no share to take.
    const float cu = sourceSize.x != 0.0f ? corner / sourceSize.x * uv.width : 0.0f;
    const float cv = sourceSize.y != 0.0f ? corner / sourceSize.y * uv.height : 0.0f;
    const float w = size.x;
    const float h = size.y;
    const float c = corner;
    const Color white(0xFFFFFFFF);
    // The outer corners first, then the inner grid row by row.
    std::vector<Vertex> vertices = {
        {0, 0, 0, white, u0, v0},
        {w, 0, 0, white, u1, v0},
        {w, h, 0, white, u1, v1},
        {0, h, 0, white, u0, v1},
        {c, 0, 0, white, u0 + cu, v0},
        {w - c, 0, 0, white, u1 - cu, v0},
        {0, c, 0, white, u0, v0 + cv},
        {c, c, 0, white, u0 + cu, v0 + cv},
        {w - c, c, 0, white, u1 - cu, v0 + cv},
        {w, c, 0, white, u1, v0 + cv},
        {0, h - c, 0, white, u0, v1 - cv},
        {c, h - c, 0, white, u0 + cu, v1 - cv},
        {w - c, h - c, 0, white, u1 - cu, v1 - cv},
        {w, h - c, 0, white, u1, v1 - cv},
        {c, h, 0, white, u0 + cu, v1},
        {w - c, h, 0, white, u1 - cu, v1},
    };
    // Two triangles per patch (top left, top right, bottom left; bottom left, top right, bottom
    // right), patches row by row from the top left.
    // clang-format off
    std::vector<uint16_t> indices = {
        0, 4, 6, 6, 4, 7,      4, 5, 7, 7, 5, 8,        5, 1, 8, 8, 1, 9,
        6, 7, 10, 10, 7, 11,   7, 8, 11, 11, 8, 12,     8, 9, 12, 12, 9, 13,
        10, 11, 3, 3, 11, 14,  11, 12, 14, 14, 12, 15,  12, 13, 15, 15, 13, 2,
    };
    // clang-format on
    return SpriteFrame(sourceFrame.getTexture(), std::move(vertices), std::move(indices));
}

} // namespace tarn
