#include "scene/Animation.h"

#include "core/Log.h"
#include "core/Scheduler.h"
#include "scene/ResourceCache.h"
#include "scene/SceneFile.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tarn {

Animation::Animation() = default;

void Animation::addFrame(std::string_view name) {
    sourceFrames.push_back(ResourceCache::instance().getFrame(name));
    frames.push_back(sourceFrames.back());
}

const std::vector<SpriteFrame>& Animation::getFrames() const {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        sizeFrame(i);
    }
    return frames;
}

void Animation::sizeFrame(std::size_t index) const {
    const glm::vec2 nodeSize(size.x, size.y);
    if (!sizeSet || frames[index].getSize() == nodeSize) {
        return;
    }
    frames[index] = sourceFrames[index];
    frames[index].setSize(nodeSize);
}

void Animation::setLoop(bool value) {
    loop = value;
}

void Animation::setEndCallback(std::function<void()> callback) {
    endCallback = std::move(callback);
}

void Animation::setRunEndCallback(std::function<void()> callback) {
    runEndCallback = std::move(callback);
}

void Animation::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    // In key order, so "frame_time" wins over "frameTime" when both are given.
    for (const auto& attribute : attributes) {
        const std::string& key = attribute.first;
        if (key == "frameTime" || key == "frame_time") {
            float number = 0.0f;
            if (SceneFile::parseNumber(attribute.second.toString(), number)) {
                frameTime = number;
            } else {
                log("Animation: \"%s\" is not a number: \"%s\" (in %s); ignored", key.c_str(),
                    attribute.second.toString().c_str(), SceneFile::current().c_str());
            }
        } else if (key == "loop") {
            loop = attribute.second.asBool();
        }
    }
}

void Animation::loadChildren(tinyxml2::XMLElement* element) {
    if (!element) {
        return;
    }
    std::size_t count = 0;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("frame"); child;
         child = child->NextSiblingElement("frame")) {
        ++count;
    }
    sourceFrames.reserve(sourceFrames.size() + count);
    frames.reserve(frames.size() + count);
    for (tinyxml2::XMLElement* child = element->FirstChildElement("frame"); child;
         child = child->NextSiblingElement("frame")) {
        if (const char* filename = child->Attribute("filename")) {
            addFrame(filename);
        }
    }
}

void Animation::onSetup() {
    for (SpriteFrame& frame : frames) {
        frame.uploadTexture();
    }
    elapsed = 0.0f;
    endReported = false;
}

std::size_t Animation::frameIndex() const {
    const std::size_t count = frames.size();
    const std::size_t last = count - 1;
    // A frame time of 0 or less, or one that is no finite number, gives no time per frame to divide
    // by: the run shows its first frame, or when it plays once, its last.
    if (!(frameTime > 0.0f) || !std::isfinite(frameTime)) {
        return loop ? 0 : last;
    }
    if (!loop && elapsed >= frameTime * static_cast<float>(count)) {
        return last;
    }
    const float ticks = elapsed / frameTime;
    // The time in frames as a 32-bit count; beyond that range the conversion has no defined result,
    // so a time that far out (or no number at all) starts again from the first frame.
    if (!(ticks > -2147483648.0f && ticks < 2147483648.0f)) {
        return 0;
    }
    const auto tick = static_cast<uint32_t>(static_cast<int32_t>(ticks));
    return static_cast<std::size_t>(tick % count);
}

void Animation::draw() {
    if (frames.empty()) {
        return;
    }
    const std::size_t index = frameIndex();
    sizeFrame(index);
    frames[index].draw();
}

void Animation::onEnterStage() {
    elapsed = 0.0f;
    endReported = false;
    Scheduler::instance().add(this);
}

float Animation::secondsUntilDue() const {
    const bool timed = frameTime > 0.0f && std::isfinite(frameTime);
    if (loop) {
        if (frames.size() <= 1 || !timed) {
            return std::numeric_limits<float>::infinity();
        }
        return std::max(0.0f, frameTime - std::fmod(elapsed, frameTime));
    }
    if (endReported) {
        return std::numeric_limits<float>::infinity();
    }
    const float end = timed ? frameTime * static_cast<float>(frames.size()) : 0.0f;
    return std::max(0.0f, end - elapsed);
}

void Animation::onIdle(float seconds) {
    elapsed += seconds;
}

void Animation::onExitStage() {
    Scheduler::instance().remove(this);
}

void Animation::onUpdate(float dt) {
    elapsed += dt;
    if (loop || elapsed < frameTime * static_cast<float>(frames.size())) {
        return;
    }
    // The callbacks may release this node (a sprite that is emptied or loaded again from its end
    // function) or store new callbacks here: the node is held and copies run, so neither the node
    // nor the function that is running goes away under them.
    std::shared_ptr<Node> self = keepAlive();
    endReported = true;
    if (std::function<void()> runEnd = runEndCallback) {
        runEnd();
    }
    if (std::function<void()> finish = finishCallback) {
        finish();
    }
    if (std::function<void()> end = endCallback) {
        end();
        // A function stored while it ran is dropped too: the end is reported once per request.
        endCallback = nullptr;
    }
}

} // namespace tarn
