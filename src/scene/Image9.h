#pragma once

#include "scene/Image.h"

namespace tarn {

// An image stretched as a nine-patch: the four corner squares keep their size on the screen, the
// edges stretch along their length and the centre both ways, so that one small picture makes panels
// of any size. The mirroring flags have no effect on it.
class Image9 : public Image {
public:
    Image9() = default;

    // The image's attributes, then "corner"; the nine-patch is then built for the size loaded.
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Sixteen vertices and nine patches over the source frame's texture for the node's current size.
    SpriteFrame buildNinePatch() const;

    float getCorner() const { return corner; }

protected:
    // Builds the nine-patch again when there is a texture and a corner; otherwise keeps the frame.
    void rebuildFrame() const override;

private:
    // The side of each corner square and the thickness of each edge, in design units.
    float corner = 0.0f;
};

} // namespace tarn
