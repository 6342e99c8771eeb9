#include "scene/Slider.h"

#include "core/Color.h"
#include "core/DataSource.h"
#include "core/Value.h"
#include "scene/Image.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarn {

namespace {

const Color kBarColor(0xA0A0A0A0);
const Color kKeyColor(0xFFAAD696);

// The scene at the root of the node's tree, or null off any scene.
Scene* rootSceneOf(Node& node) {
    Node* root = &node;
    while (std::shared_ptr<Node> parent = root->getParent()) {
        root = parent.get();
    }
    return dynamic_cast<Scene*>(root);
}

} // namespace

Slider::Slider() {
    stateStop = true;
}

void Slider::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    std::unique_ptr<Image> keyFromFile;
    for (const auto& attribute : attributes) {
        const std::string& name = attribute.first;
        const Value& setting = attribute.second;
        if (name == "dataSource") {
            setDataSource(setting.toString());
        } else if (name == "min") {
            minimum = setting.asFloat();
        } else if (name == "max") {
            maximum = setting.asFloat();
        } else if (name == "key_filename" || name == "keyFilename") {
            keyFromFile = std::make_unique<Image>(setting.toString());
        } else if (name == "orientation") {
            if (setting.toString() == "horizontal") {
                vertical = false;
            } else if (setting.toString() == "vertical") {
                vertical = true;
            }
        }
    }
    if (keyFromFile) {
        keyFromFile->setSize(glm::vec2(thickness(), thickness()));
        setKey(keyFromFile.release());
    }
}

void Slider::loadChildren(tinyxml2::XMLElement* element) {
    Node::loadChildren(element);
    if (children.empty() && !key) {
        createDefaultParts();
    }
}

void Slider::createDefaultParts() {
    auto back = std::make_shared<Image>(glm::vec2(size.x, size.y), kBarColor);
    back->setName("back");
    addChild(back);
    setKey(new Image(glm::vec2(thickness(), thickness()), kKeyColor));
}

void Slider::setKey(Node* newKey) {
    if (key) {
        removeChild(key);
    }
    key = newKey;
    key->setCenter(true);
    placeKey();
    addChild(key);
}

void Slider::setValue(float x) {
    // A value that is not a number is refused: stored, it would differ from itself, so the echo of
    // its own write would be written again at every delivery.
    if (std::isnan(x) || x == value) {
        return;
    }
    value = x;
    if (x < minimum) {
        value = minimum;
    } else if (x > maximum) {
        value = maximum;
    }
    // Unbound, the slider has nowhere to write (the empty key is no source of its own).
    if (!dataSourceKey.empty()) {
        resolveSource()->setValue(Value(value));
    }
    placeKey();
}

float Slider::thickness() const {
    return vertical ? size.x : size.y;
}

void Slider::placeKey() {
    // A slider with children of its own but no key file has no key to place.
    if (!key) {
        return;
    }
    // An empty range leaves the key at its start rather than at 0 / 0.
    float t = maximum != minimum ? (value - minimum) / (maximum - minimum) : 0.0f;
    t = std::min(1.0f, std::max(0.0f, t));
    const float side = thickness();
    if (vertical) {
        key->setPosition(side / 2.0f, side / 2.0f + t * (size.y - side));
    } else {
        key->setPosition(side / 2.0f + t * (size.x - side), side / 2.0f);
    }
}

float Slider::valueAt(const glm::vec2& point) const {
    const float side = thickness();
    const float travel = vertical ? size.y - side : size.x - side;
    // A key as long as the bar has no room to move: no point chooses another value.
    if (travel == 0.0f) {
        return value;
    }
    const float along = vertical ? point.y - position.y : point.x - position.x;
    return minimum + (maximum - minimum) * (along - side / 2.0f) / travel;
}

void Slider::onDataChanged(const Value& newValue) {
    setValue(newValue.asFloat());
}

void Slider::onEnterStage() {
    Node::onEnterStage();
    DataSourceListener::onEnterStage();
    dragging = false;
}

void Slider::mouseDown(const glm::vec2& point, eButtonName) {
    dragging = true;
    if (Scene* scene = rootSceneOf(*this)) {
        scene->captureInput(shared_from_this());
    }
    setValue(valueAt(point));
}

void Slider::mouseMove(const glm::vec2& point, eButtonName) {
    if (dragging) {
        setValue(valueAt(point));
    }
}

void Slider::mouseUp(const glm::vec2&, eButtonName) {
    dragging = false;
    if (Scene* scene = rootSceneOf(*this)) {
        scene->releaseInput(this);
    }
}

} // namespace tarn
