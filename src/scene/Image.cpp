#include "scene/Image.h"

#include "core/Log.h"
#include "render/VertexData.h"
#include "scene/ResourceCache.h"
#include "scene/SceneFile.h"

namespace tarn {

namespace {

// The cache's frame of that name. One without a picture is still returned (it shows nothing), but
// reported with the scene file that asked for it, which the cache does not know.
SpriteFrame loadFrame(const std::string& frameName) {
    SpriteFrame loaded = ResourceCache::instance().getFrame(frameName);
    if (loaded.getSize().x == 0.0f || loaded.getSize().y == 0.0f) {
        log("Image: no picture in \"%s\" (in %s); it shows nothing", frameName.c_str(),
            SceneFile::current().c_str());
    }
    return loaded;
}

} // namespace

Image::Image() {
    color = Color(0xFFFFFFFF);
}

Image::Image(const std::string& frameName) : sourceFrame(loadFrame(frameName)) {
    color = Color(0xFFFFFFFF);
    setSize(sourceFrame.getSize());
    frame = sourceFrame;
    frameOutdated = false;
}

Image::Image(const glm::vec2& rectangleSize, const Color& rectangleColor)
    : sourceFrame(rectangleSize, rectangleColor) {
    setSize(rectangleSize);
    frame = sourceFrame;
    frameOutdated = false;
    color = rectangleColor;
}

void Image::setFrame(const SpriteFrame& newFrame) {
    // Both share the given frame's mesh (a source is never changed, and a resize copies it first); at a
    // set size the drawn frame shares the mesh every image of that frame and size shows, so that an
    // effect played again builds no geometry.
    sourceFrame = SpriteFrame(newFrame);
    if (flipX || flipY) {
        frame = SpriteFrame::flipped(sourceFrame, flipX, flipY);
        if (sizeSet) {
            frame.setSize(glm::vec2(size.x, size.y));
        }
    } else if (sizeSet) {
        frame = SpriteFrame::resized(sourceFrame, glm::vec2(size.x, size.y));
    } else {
        frame = SpriteFrame(sourceFrame);
    }
    if (!sizeSet) {
        // Taken over directly: the size stays the content's own, so a later frame may replace it.
        size.x = sourceFrame.getSize().x;
        size.y = sourceFrame.getSize().y;
    }
    frameOutdated = false;
    isSetUp = false;
}

void Image::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    std::string frameName;
    for (const auto& attribute : attributes) {
        const std::string& key = attribute.first;
        const Value& value = attribute.second;
        float number = 0.0f;
        if (key == "filename") {
            // The frame waits for the mirroring flags and the size, whatever their names sort as.
            frameName = value.toString();
        } else if (key == "flip_x") {
            flipX = value.asBool();
        } else if (key == "flip_y") {
            flipY = value.asBool();
        } else if (key == "w" || key == "h") {
            // A value that is no number was already reported by the node's own loader.
            if (SceneFile::parseNumber(value.toString(), number)) {
                setSize(key == "w" ? glm::vec2(number, size.y) : glm::vec2(size.x, number));
            }
        }
    }
    if (!frameName.empty()) {
        setFrame(loadFrame(frameName));
    }
}

void Image::onSetup() {
    // A picture that failed to load has nothing worth a device texture.
    if (!isSourceMissing()) {
        sourceFrame.uploadTexture();
    }
}

void Image::draw() {
    // A faded-out image (an effect that has played) is passed over rather than batched in vain.
    if (!isSourceMissing() && !isDrawnTransparent()) {
        refreshFrame();
        frame.draw();
    }
}

void Image::onResize() {
    frameOutdated = true;
    resizeColor = color;
}

void Image::refreshFrame() const {
    if (frameOutdated) {
        frameOutdated = false;
        rebuildFrame();
    }
}

void Image::rebuildFrame() const {
    const glm::vec2 nodeSize(size.x, size.y);
    if (!sourceFrame.getMesh().vertices.empty()) {
        if (flipX || flipY) {
            frame = SpriteFrame::flipped(sourceFrame, flipX, flipY);
            frame.setSize(nodeSize);
        } else {
            frame.resizeFrom(sourceFrame, nodeSize);
        }
    } else {
        // The draw pass multiplies by the node's colour as well, so the rectangle shows it twice.
        frame = SpriteFrame(nodeSize, resizeColor);
    }
}

bool Image::isSourceMissing() const {
    return !sourceFrame.getMesh().vertices.empty() &&
           (sourceFrame.getSize().x == 0.0f || sourceFrame.getSize().y == 0.0f);
}

} // namespace tarn
