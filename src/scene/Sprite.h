#pragma once

#include "scene/Node.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

// A node with named animations of which at most one is on show. Every stage entry plays "default";
// any other animation is played by name, and one that does not loop hands over to "default" when it
// ends. Sprite files (".sprite.xml") hold the animations in an "animations" element; other elements
// become ordinary children.
class Sprite : public Node {
public:
    Sprite();
    // Reads the file's root element into the sprite; an unreadable file leaves it empty.
    explicit Sprite(const std::string& path);
    // Takes the animation on show off the stage first, so that its run-end callback, which calls back
    // into this sprite, can no longer run.
    ~Sprite() override;

    // Shows the named animation from its start; the function (may be empty) runs once when that
    // animation ends. An unknown name is logged and changes nothing.
    void play(const std::string& animationName, std::function<void()> onEnd);
    void play(const std::string& animationName);
    // Takes the animation on show off; it stays in the table.
    void stop();
    // Stops and drops every child, the container included: nothing shows until another
    // "animations" element is read (the table is kept).
    void clear();
    // Builds each child element of an "animations" element through the node factory and keeps it in
    // the table under its name, sized and centred on the sprite, hidden until played.
    void loadAnimations(tinyxml2::XMLElement* element);
    // In name order.
    std::vector<std::string> getAnimationNames() const;

    // The animation on show, empty when none.
    const std::shared_ptr<Node>& getPlaying() const { return playing; }
    // The named animation, empty when the table has none of that name.
    std::shared_ptr<Node> getAnimation(const std::string& animationName) const;

    // "animations" elements, and every other element as a child node; no "state" elements.
    void loadChildren(tinyxml2::XMLElement* element) override;
    // The sprite shows only its children.
    void draw() override;
    void onEnterStage() override;
    // Keeps the animation on show at the sprite's size and centre.
    void onResize() override;

private:
    // Gives the node on show the sprite's size, centred on the sprite.
    void fitPlaying();

    std::map<std::string, std::shared_ptr<Node>> animations;
    // A plain child filling the sprite that holds the animation on show.
    std::shared_ptr<Node> container;
    std::shared_ptr<Node> playing;
};

} // namespace tarn
