#pragma once

#include "render/SpriteFrame.h"
#include "scene/Node.h"

#include <glm/vec2.hpp>

#include <map>
#include <string>

namespace tarn {

// A node that shows one sprite frame (an image file, an atlas sprite, or without either a rectangle
// in the node's colour), stretched to the node's size and optionally mirrored. The frame as set is
// kept apart from the one drawn, so every resize starts again from the original geometry.
class Image : public virtual Node {
public:
    // No frame; draws a rectangle of the node's colour at the node's size.
    Image();
    // The resource cache's frame of that name, at the frame's size (which counts as set explicitly).
    explicit Image(const std::string& frameName);
    // An untextured rectangle of that size and colour; the node takes both.
    Image(const glm::vec2& rectangleSize, const Color& rectangleColor);

    // Shows a copy of the frame, mirrored by the flags. An image whose size was set keeps it and
    // stretches the frame; any other takes the frame's size. The texture is uploaded again at the
    // next set-up.
    void setFrame(const SpriteFrame& newFrame);

    // What draw shows, brought up to the node's size first.
    const SpriteFrame& getDisplayedFrame() const {
        refreshFrame();
        return frame;
    }
    // The frame as set, never resized or mirrored.
    const SpriteFrame& getSourceFrame() const { return sourceFrame; }
    bool isFlipX() const { return flipX; }
    bool isFlipY() const { return flipY; }

    // The node's attributes, then "flip_x", "flip_y", "w", "h", and last the frame of "filename".
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    void onSetup() override;
    void draw() override;
    // Marks the drawn frame out of date; it is built again when it is next drawn or asked for, so
    // that the many resizes of an animated size change cost one build per drawing.
    void onResize() override;

protected:
    // A frame that was set but has no area: its picture failed to load, and it shows nothing.
    bool isSourceMissing() const;
    // Builds the drawn frame again when a resize left it out of date.
    void refreshFrame() const;
    // The drawn frame for the node's current size.
    virtual void rebuildFrame() const;

    // A cache of what the source frame, the flags and the size make: rebuilt on demand, also from
    // the const accessor.
    mutable SpriteFrame frame;
    mutable bool frameOutdated = false;
    // The node's colour at the last resize, which a plain rectangle is built in.
    Color resizeColor;
    SpriteFrame sourceFrame;
    bool flipX = false;
    bool flipY = false;
};

} // namespace tarn
