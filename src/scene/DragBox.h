#pragma once

#include "scene/DataSourceListener.h"
#include "scene/Node.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

class Event;

// A scroll area moved by dragging. The children are the content, shifted all together through the
// child transform by the offset, which stays inside the displacement range. After a drag the offset
// slides to the nearest named stop, or glides on with inertia when there are none. A short press and
// release is handed to the content as a click. Bound to a data source, the box publishes its offset
// as a fraction of the range (1 at the minimum, 0 at the maximum) and follows values written there.
// The mouse wheel moves the content by a row per notch ("scroll_step" units), or, in a box with
// stops, to the next stop.
class DragBox : public virtual Node, public virtual DataSourceListener {
public:
    struct Stop {
        std::string name;
        glm::vec2 position{0.0f};
        // The "on_activate" script, run when the box heads for this stop.
        std::string activationScript;
    };

    // Nanoseconds since any fixed point; only differences are used.
    using Clock = std::function<int64_t()>;

    DragBox();

    // The node's attributes, then "dataSource", "drag_horizontally", "drag_vertically", the four
    // displacement limits, "slidingSpeed" and "scroll_step" (each also in its camel-case form).
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // The content through the factory, then every "stops" element's "stop" children.
    void loadChildren(tinyxml2::XMLElement* element) override;
    void loadStops(tinyxml2::XMLElement* element);
    void onSetup() override;
    void onEnterStage() override;
    // A fraction from the source: 1 shows the minimum displacement, 0 the maximum.
    void onDataChanged(const Value& value) override;

    // A press starts a drag and captures the pointer; the content does not see it.
    void mouseDown(const glm::vec2& point, eButtonName button) override;
    void mouseMove(const glm::vec2& point, eButtonName button) override;
    // A tap is passed on to the content; a drag snaps to a stop or flings.
    void mouseUp(const glm::vec2& point, eButtonName button) override;
    // Inertia after a fling.
    void onUpdate(float dt) override;

    // Limits the point to the range, shifts the content and publishes the new fraction.
    void setOffset(const glm::vec2& point);
    // At once to the named stop, then its script; unknown names do nothing.
    void jumpTo(const std::string& stopName);
    // Slides to the named stop and runs its script at once; unknown names do nothing.
    void slideTo(const std::string& stopName);
    // Slides to the nearest stop that lies in the direction from the offset.
    void slide(const glm::vec2& direction);

    void addStop(const Stop& stop);
    void setDragHorizontally(bool value) { dragHorizontally = value; }
    void setDragVertically(bool value) { dragVertically = value; }
    void setRange(const glm::vec2& minimum, const glm::vec2& maximum);
    void setSlidingSpeed(float value) { slidingSpeed = value; }
    // How far one notch of the wheel moves the content of a box without stops.
    void setScrollStep(float value) { scrollStep = value; }
    // The steady clock unless replaced (tests drive time by hand).
    void setClock(Clock clock);

    const glm::vec2& getOffset() const { return offset; }
    const glm::vec2& getVelocity() const { return velocity; }
    float getScrollStep() const { return scrollStep; }
    const std::vector<Stop>& getStops() const { return stops; }
    bool isDragging() const { return dragging; }

private:
    // Moves the offset and the content without publishing.
    bool moveOffset(const glm::vec2& point);
    // Writes the fraction of the offset to the bound source.
    void publish();
    void slideToPoint(const glm::vec2& point);
    // Starts the slide to the stop and runs its script.
    void headFor(const Stop& stop);
    void onScroll(Event* event);
    void leaveScheduler();

    std::vector<Stop> stops;
    std::map<std::string, std::size_t> stopIndex;
    bool dragHorizontally = true;
    bool dragVertically = false;
    glm::vec2 offset{0.0f};
    glm::vec2 minimum{0.0f};
    glm::vec2 maximum{0.0f};
    bool dragging = false;
    glm::vec2 grabOffset{0.0f};
    glm::vec2 pressPoint{0.0f};
    int64_t pressTime = 0;
    glm::vec2 velocity{0.0f};
    float slidingSpeed = 1500.0f;
    float scrollStep = 100.0f;
    // Parts of a notch that a fine wheel sent towards the next stop, not yet a whole notch.
    glm::vec2 pendingNotches{0.0f};
    Clock clock;
    bool scheduled = false;
};

} // namespace tarn
