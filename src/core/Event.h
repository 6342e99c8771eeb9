#pragma once

#include "core/RecyclingPool.h"

#include <glm/vec2.hpp>

#include <string>

namespace tarn {

class EventSource;

// The base of every event. Listeners are matched on the exact dynamic type of the event, never on a
// base class, so the classes below that only group others (KeyEvent, MouseEvent) are never posted.
// Events live in recycled blocks: every frame posts some.
class Event : public Recycled {
public:
    explicit Event(EventSource* source) : source(source) {}
    virtual ~Event();

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The object that posted the event; not owned. Removing the source (its destruction included)
    // deletes its queued events, so a queued event never refers to a gone object; only the event
    // being delivered keeps its source, for its handlers to read, even when a handler removes it.
    EventSource* source;
};

class KeyEvent : public Event {
public:
    KeyEvent(EventSource* source, int key) : Event(source), key(key) {}

    // An eKeyName code.
    int key;
};

class KeyDownEvent : public KeyEvent {
public:
    using KeyEvent::KeyEvent;
};

class KeyUpEvent : public KeyEvent {
public:
    using KeyEvent::KeyEvent;
};

class TextInputEvent : public Event {
public:
    TextInputEvent(EventSource* source, const std::string& text) : Event(source), text(text) {}

    // UTF-8.
    std::string text;
};

class MouseEvent : public Event {
public:
    MouseEvent(EventSource* source, const glm::vec2& position) : Event(source), position(position) {}

    // The point in the posting node's own space, where its rectangle spans (0, 0) to its size.
    glm::vec2 position;
};

class MouseDownEvent : public MouseEvent {
public:
    using MouseEvent::MouseEvent;
};

class MouseUpEvent : public MouseEvent {
public:
    using MouseEvent::MouseEvent;
};

class MouseMoveEvent : public MouseEvent {
public:
    using MouseEvent::MouseEvent;
};

class MouseEnterEvent : public Event {
public:
    using Event::Event;
};

class MouseLeaveEvent : public Event {
public:
    using Event::Event;
};

// A turn of the mouse wheel, in notches: how far the content under the pointer moves, positive
// downwards (the wheel turned away from the player) and to the right (the wheel tilted left).
class ScrollEvent : public Event {
public:
    ScrollEvent(EventSource* source, const glm::vec2& delta) : Event(source), delta(delta) {}

    glm::vec2 delta;
};

} // namespace tarn
