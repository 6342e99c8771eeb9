#pragma once

#include "scene/DataSourceListener.h"

#include <glm/vec2.hpp>

#include <map>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

class Value;

// A horizontal or vertical bar with a square key dragged to choose a number between a minimum and
// a maximum. Every change is written to the bound source, and the source sets the value in turn.
// The key is a square as thick as the bar, travelling from half its side to the length less half
// its side; a slider loaded without children gets a grey bar and a green key of its own.
class Slider : public DataSourceListener {
public:
    Slider();

    // The node's attributes, then "dataSource", "min", "max", "key_filename"/"keyFilename" and
    // "orientation"; a key from a file is sized once every attribute is read.
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // The loaded children; with none and no key, the default bar and key.
    void loadChildren(tinyxml2::XMLElement* element) override;
    // Replaces the key (the old one leaves the children) and places the new one.
    void setKey(Node* newKey);
    // Limits the value to the range, writes it to the bound source and places the key. Nothing
    // happens for the current value or for a value that is not a number.
    void setValue(float x);
    // The unlimited value under a point of the parent's space; the current value when the key has
    // no room to travel.
    float valueAt(const glm::vec2& point) const;

    void onDataChanged(const Value& newValue) override;
    void onEnterStage() override;
    // The press starts a drag that captures the pointer; no event is posted and the children get
    // nothing.
    void mouseDown(const glm::vec2& point, eButtonName button) override;
    void mouseMove(const glm::vec2& point, eButtonName button) override;
    void mouseUp(const glm::vec2& point, eButtonName button) override;

    float getValue() const { return value; }
    float getMinimum() const { return minimum; }
    float getMaximum() const { return maximum; }
    bool isVertical() const { return vertical; }
    bool isDragging() const { return dragging; }
    Node* getKey() const { return key; }

private:
    void createDefaultParts();
    float thickness() const;
    void placeKey();

    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 1.0f;
    bool vertical = false;
    // One of the children, which own it.
    Node* key = nullptr;
    bool dragging = false;
};

} // namespace tarn
