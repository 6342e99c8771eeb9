#include "scene/Sprite.h"

#include "core/Log.h"
#include "scene/Animation.h"
#include "scene/NodeFactory.h"
#include "scene/SceneFile.h"

#include <tinyxml2.h>

#include <cstring>
#include <utility>

namespace tarn {

Sprite::Sprite() = default;

Sprite::Sprite(const std::string& path) {
    loadFromFile(path);
}

Sprite::~Sprite() {
    stop();
    // An animation that someone else still holds must not call back into a sprite that is gone.
    for (const auto& entry : animations) {
        if (auto* animation = dynamic_cast<Animation*>(entry.second.get())) {
            animation->setRunEndCallback(nullptr);
        }
    }
    removeAllChildren();
}

void Sprite::play(const std::string& animationName) {
    play(animationName, nullptr);
}

void Sprite::play(const std::string& animationName, std::function<void()> onEnd) {
    std::shared_ptr<Node> self = keepAlive();
    if (!isSetUp) {
        setup();
    }
    auto found = animations.find(animationName);
    if (found == animations.end()) {
        log("Sprite: no animation \"%s\" in \"%s\"", animationName.c_str(), name.c_str());
        return;
    }
    stop();
    playing = found->second;
    fitPlaying();
    playing->captureDefaultState(false);
    // Entering the stage through the container restarts the animation and schedules it. After
    // clear() the container is no child of the sprite any more, so nothing shows.
    if (container) {
        container->addChild(playing);
    }
    if (onEnd) {
        if (auto* animation = dynamic_cast<Animation*>(playing.get())) {
            animation->setEndCallback(std::move(onEnd));
        }
    }
}

void Sprite::stop() {
    if (!playing) {
        return;
    }
    // Moved out first: leaving the stage runs hooks, which may play something else.
    std::shared_ptr<Node> shown = std::move(playing);
    playing = nullptr;
    shown->exitStage();
    shown->setVisible(false);
    if (std::shared_ptr<Node> holder = shown->getParent()) {
        holder->detachChild(shown);
    }
}

void Sprite::clear() {
    stop();
    removeAllChildren();
}

void Sprite::loadAnimations(tinyxml2::XMLElement* element) {
    if (!element) {
        return;
    }
    for (tinyxml2::XMLElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        std::shared_ptr<Node> animation = NodeFactory::instance()->create(child);
        if (!animation) {
            continue;
        }
        animations[animation->getName()] = animation;
        animation->setSize(glm::vec2(size.x, size.y));
        animation->setCenter(true);
        animation->setPosition(getCenter());
        animation->setVisible(false);
        // The hand-over hangs on the end of the run, not on the node's finish callback, which every
        // action that ends on the node calls too: a state switch or an action file on the
        // animation would restart "default" by surprise. Not owning: the callback runs only while
        // its animation is on show, and the destructor takes that off the stage first.
        if (auto* played = dynamic_cast<Animation*>(animation.get())) {
            played->setRunEndCallback([this] { play("default"); });
        }
    }
}

std::vector<std::string> Sprite::getAnimationNames() const {
    std::vector<std::string> names;
    names.reserve(animations.size());
    for (const auto& entry : animations) {
        names.push_back(entry.first);
    }
    return names;
}

std::shared_ptr<Node> Sprite::getAnimation(const std::string& animationName) const {
    auto found = animations.find(animationName);
    return found == animations.end() ? nullptr : found->second;
}

void Sprite::loadChildren(tinyxml2::XMLElement* element) {
    if (!element) {
        return;
    }
    for (tinyxml2::XMLElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "animations") == 0) {
            loadAnimations(child);
            container = std::make_shared<Node>();
            container->setFillParent(true);
            addChild(container);
        } else if (std::shared_ptr<Node> node = NodeFactory::instance()->create(child)) {
            addChild(node);
        }
    }
}

void Sprite::draw() {}

void Sprite::onEnterStage() {
    play("default");
}

void Sprite::onResize() {
    Node::onResize();
    if (playing) {
        fitPlaying();
    }
}

void Sprite::fitPlaying() {
    playing->setVisible(true);
    playing->setSize(glm::vec2(size.x, size.y));
    playing->setPosition(getCenter());
    playing->setCenter(true);
}

} // namespace tarn
