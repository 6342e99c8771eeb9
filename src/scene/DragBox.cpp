#include "scene/DragBox.h"

#include "actions/IntervalFunctionAction.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "core/VM.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <tinyxml2.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace tarn {

namespace {

// A release closer than this to its press is a tap on the content, not a drag.
constexpr float kTapDistance = 20.0f;
// How fast a fling loses speed, in units per second squared.
constexpr float kDeceleration = 3000.0f;
constexpr float kFarAway = 1e10f;

int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The scene at the root of the node's tree, or null off a scene.
std::shared_ptr<Scene> sceneOf(Node& node) {
    std::shared_ptr<Node> root = node.getParent();
    while (root) {
        std::shared_ptr<Node> up = root->getParent();
        if (!up) {
            break;
        }
        root = up;
    }
    return std::dynamic_pointer_cast<Scene>(root);
}

// The stop nearest to the point among those the filter accepts; the first wins ties. Null for none.
template <typename Filter>
const DragBox::Stop* nearestStop(const std::vector<DragBox::Stop>& stops, const glm::vec2& point,
                                 Filter accept) {
    const DragBox::Stop* best = nullptr;
    float bestDistance = kFarAway;
    for (const DragBox::Stop& stop : stops) {
        if (!accept(stop)) {
            continue;
        }
        const float distance = glm::length(stop.position - point);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &stop;
        }
    }
    return best;
}

} // namespace

DragBox::DragBox() : clock(steadyNanoseconds) {}

void DragBox::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    for (const auto& attribute : attributes) {
        const std::string& key = attribute.first;
        const Value& value = attribute.second;
        if (key == "dataSource") {
            setDataSource(value.toString());
        } else if (key == "drag_vertically" || key == "dragVertically") {
            dragVertically = value.asBool();
        } else if (key == "drag_horizontally" || key == "dragHorizontally") {
            dragHorizontally = value.asBool();
        } else if (key == "min_displacement_x" || key == "minDisplacementX") {
            minimum.x = value.asFloat();
        } else if (key == "min_displacement_y" || key == "minDisplacementY") {
            minimum.y = value.asFloat();
        } else if (key == "max_displacement_x" || key == "maxDisplacementX") {
            maximum.x = value.asFloat();
        } else if (key == "max_displacement_y" || key == "maxDisplacementY") {
            maximum.y = value.asFloat();
        } else if (key == "slidingSpeed" || key == "sliding_speed") {
            slidingSpeed = value.asFloat();
        } else if (key == "scroll_step" || key == "scrollStep") {
            scrollStep = value.asFloat();
        }
    }
}

void DragBox::loadChildren(tinyxml2::XMLElement* element) {
    Node::loadChildren(element);
    if (!element) {
        return;
    }
    for (tinyxml2::XMLElement* child = element->FirstChildElement("stops"); child;
         child = child->NextSiblingElement("stops")) {
        loadStops(child);
    }
}

void DragBox::loadStops(tinyxml2::XMLElement* element) {
    for (tinyxml2::XMLElement* child = element->FirstChildElement("stop"); child;
         child = child->NextSiblingElement("stop")) {
        Stop stop;
        // Missing or unreadable coordinates count as 0.
        if (child->QueryFloatAttribute("x", &stop.position.x) != tinyxml2::XML_SUCCESS) {
            stop.position.x = 0.0f;
        }
        if (child->QueryFloatAttribute("y", &stop.position.y) != tinyxml2::XML_SUCCESS) {
            stop.position.y = 0.0f;
        }
        if (const char* stopName = child->Attribute("name")) {
            stop.name = stopName;
        }
        if (const char* script = child->Attribute("on_activate")) {
            stop.activationScript = script;
        }
        addStop(stop);
    }
}

void DragBox::addStop(const Stop& stop) {
    stops.push_back(stop);
    if (!stop.name.empty()) {
        stopIndex[stop.name] = stops.size() - 1;
    }
}

void DragBox::setRange(const glm::vec2& minimumPoint, const glm::vec2& maximumPoint) {
    minimum = minimumPoint;
    maximum = maximumPoint;
}

void DragBox::setClock(Clock newClock) {
    clock = std::move(newClock);
}

void DragBox::onSetup() {
    EventManager& events = EventManager::instance();
    events.setCallback(this, typeid(MouseEnterEvent), [](Event*) {});
    events.setCallback(this, typeid(MouseLeaveEvent), [](Event*) {});
    events.setCallback(this, typeid(ScrollEvent), [this](Event* event) { onScroll(event); });
}

void DragBox::onEnterStage() {
    Node::onEnterStage();
    DataSourceListener::onEnterStage();
}

void DragBox::onDataChanged(const Value& value) {
    const float fraction = value.asFloat();
    if (!std::isfinite(fraction)) {
        return;
    }
    // An axis whose range is empty stays at its minimum, whatever the fraction. The other axis keeps
    // its place: the value says nothing about it. Nothing is written back: the value is already the
    // source's, and this is also how the box hears the echo of its own writes.
    auto along = [fraction](float low, float high) {
        return high == low ? low : low + (high - low) * (1.0f - fraction);
    };
    if (dragVertically) {
        moveOffset(glm::vec2(offset.x, along(minimum.y, maximum.y)));
    } else if (dragHorizontally) {
        moveOffset(glm::vec2(along(minimum.x, maximum.x), offset.y));
    }
}

bool DragBox::moveOffset(const glm::vec2& point) {
    if (point == offset) {
        return false;
    }
    offset = point;
    // In this order, so that with a minimum above the maximum the maximum wins.
    if (offset.x <= minimum.x) {
        offset.x = minimum.x;
    }
    if (offset.y <= minimum.y) {
        offset.y = minimum.y;
    }
    if (offset.x >= maximum.x) {
        offset.x = maximum.x;
    }
    if (offset.y >= maximum.y) {
        offset.y = maximum.y;
    }
    setMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(offset, 0.0f)));
    return true;
}

void DragBox::setOffset(const glm::vec2& point) {
    if (moveOffset(point)) {
        publish();
    }
}

void DragBox::publish() {
    if (dataSourceKey.empty()) {
        return;
    }
    // An empty range has no fraction (it would be 0/0): it publishes the value of the maximum,
    // where its offset stands.
    auto fraction = [](float position, float low, float high) {
        return high == low ? 1.0f : (position - low) / (high - low);
    };
    float along = 0.0f;
    if (dragVertically) {
        along = fraction(offset.y, minimum.y, maximum.y);
    } else if (dragHorizontally) {
        along = fraction(offset.x, minimum.x, maximum.x);
    }
    resolveSource()->setValue(Value(1.0f - along));
}

void DragBox::mouseDown(const glm::vec2& point, eButtonName button) {
    (void)button;
    dragging = true;
    grabOffset = point - offset;
    pressPoint = point;
    pressTime = clock();
    leaveScheduler();
    if (std::shared_ptr<Scene> scene = sceneOf(*this)) {
        scene->captureInput(shared_from_this());
    }
}

void DragBox::mouseMove(const glm::vec2& point, eButtonName button) {
    (void)button;
    if (!dragging) {
        Node::mouseMove(point, BUTTON_LEFT);
        return;
    }
    setOffset(glm::vec2(dragHorizontally ? point.x - grabOffset.x : 0.0f,
                        dragVertically ? point.y - grabOffset.y : 0.0f));
}

void DragBox::mouseUp(const glm::vec2& point, eButtonName button) {
    (void)button;
    if (!dragging) {
        Node::mouseUp(point, BUTTON_LEFT);
        return;
    }
    std::shared_ptr<Node> self = keepAlive();
    dragging = false;
    if (std::shared_ptr<Scene> scene = sceneOf(*this)) {
        scene->releaseInput(this);
    }
    const glm::vec2 moved = point - pressPoint;
    if (glm::length(moved) < kTapDistance) {
        Node::mouseMove(point, BUTTON_LEFT);
        Node::mouseDown(point, BUTTON_LEFT);
        Node::mouseUp(point, BUTTON_LEFT);
        return;
    }
    if (!stops.empty()) {
        // The offset has followed the pointer already; the drag is projected once more.
        const glm::vec2 aim = offset + moved;
        if (const Stop* target = nearestStop(stops, aim, [](const Stop&) { return true; })) {
            headFor(*target);
        }
        return;
    }
    const double seconds = static_cast<double>(clock() - pressTime) / 1e9;
    velocity = glm::vec2(0.0f);
    // A press and release within one clock tick give no speed to fling with.
    if (seconds > 0.0) {
        velocity = glm::vec2(dragHorizontally ? static_cast<float>(moved.x / seconds) : 0.0f,
                             dragVertically ? static_cast<float>(moved.y / seconds) : 0.0f);
    }
    if (!scheduled) {
        Scheduler::instance().add(this);
        scheduled = true;
    }
}

void DragBox::onUpdate(float dt) {
    if (dragging) {
        return;
    }
    setOffset(offset + velocity * dt);
    const float speed = glm::length(velocity);
    const float loss = kDeceleration * dt;
    if (speed > 0.0f && speed >= loss) {
        velocity -= velocity / speed * loss;
    } else {
        velocity = glm::vec2(0.0f);
        leaveScheduler();
    }
}

void DragBox::leaveScheduler() {
    Scheduler::instance().remove(this);
    scheduled = false;
}

void DragBox::jumpTo(const std::string& stopName) {
    auto found = stopIndex.find(stopName);
    if (found == stopIndex.end()) {
        return;
    }
    const Stop stop = stops[found->second];
    setOffset(stop.position);
    if (!stop.activationScript.empty()) {
        VM::execute(stop.activationScript);
    }
}

void DragBox::slideTo(const std::string& stopName) {
    auto found = stopIndex.find(stopName);
    if (found != stopIndex.end()) {
        headFor(stops[found->second]);
    }
}

void DragBox::slide(const glm::vec2& direction) {
    const glm::vec2 from = offset;
    const Stop* target = nearestStop(stops, from, [&](const Stop& stop) {
        const glm::vec2 d = stop.position - from;
        return (d.x > 0.0f && direction.x > 0.0f) || (d.x < 0.0f && direction.x < 0.0f) ||
               (d.y > 0.0f && direction.y > 0.0f) || (d.y < 0.0f && direction.y < 0.0f);
    });
    if (target) {
        headFor(*target);
    }
}

void DragBox::headFor(const Stop& stop) {
    // A copy: the script may load stops anew.
    const Stop target = stop;
    std::shared_ptr<Node> self = keepAlive();
    slideToPoint(target.position);
    if (!target.activationScript.empty()) {
        VM::execute(target.activationScript);
    }
}

void DragBox::slideToPoint(const glm::vec2& point) {
    const glm::vec2 start = offset;
    const float distance = glm::length(point - start);
    const float duration = slidingSpeed > 0.0f ? distance / slidingSpeed : 0.0f;
    // The action holds the box, so the box outlives every step.
    runAction(new IntervalFunctionAction(duration, [this, start, point](Node*, float progress) {
        setOffset(start + progress * (point - start));
    }));
}

void DragBox::onScroll(Event* event) {
    if (dragging) {
        return;
    }
    glm::vec2 notches = static_cast<ScrollEvent*>(event)->delta;
    // A wheel turns up and down: a strip that only moves sideways takes the turn sideways, the next
    // thing down being the next thing to the right.
    if (dragHorizontally && !dragVertically && notches.x == 0.0f) {
        notches.x = notches.y;
    }
    const glm::vec2 along(dragHorizontally ? notches.x : 0.0f, dragVertically ? notches.y : 0.0f);
    if (!std::isfinite(along.x) || !std::isfinite(along.y) || along == glm::vec2(0.0f)) {
        return;
    }
    if (stops.empty()) {
        setOffset(offset + along * scrollStep);
        return;
    }
    // One stop per notch; a fine wheel's parts of a notch add up to one first, and a turn the other
    // way starts counting afresh.
    if (glm::dot(pendingNotches, along) < 0.0f) {
        pendingNotches = glm::vec2(0.0f);
    }
    pendingNotches += along;
    if (std::fabs(pendingNotches.x) < 1.0f && std::fabs(pendingNotches.y) < 1.0f) {
        return;
    }
    const glm::vec2 direction = pendingNotches;
    pendingNotches = glm::vec2(0.0f);
    slide(direction);
}

} // namespace tarn
