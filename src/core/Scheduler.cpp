#include "core/Scheduler.h"

#include "core/Scheduleable.h"
#include "core/VectorOperationsQueue.h"

#include <algorithm>
#include <limits>

namespace tarn {

Scheduler::Scheduler() : pending(std::make_unique<vector_operations_queue<Scheduleable>>(&objects)) {}

Scheduler::~Scheduler() = default;

Scheduler& Scheduler::instance() {
    static Scheduler* scheduler = new Scheduler();
    return *scheduler;
}

void Scheduler::add(Scheduleable* object) {
    if (updating) {
        pending->add(object);
    } else {
        append(object);
    }
}

void Scheduler::remove(Scheduleable* object) {
    if (updating) {
        pending->remove(object);
    } else {
        eraseAll(object);
    }
}

void Scheduler::append(Scheduleable* object) {
    objects.push_back(object);
    ++registrations[object];
}

void Scheduler::eraseAll(Scheduleable* object) {
    auto found = registrations.find(object);
    if (found == registrations.end()) {
        return;
    }
    registrations.erase(found);
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
}

float Scheduler::secondsUntilDue() const {
    float due = std::numeric_limits<float>::infinity();
    for (const Scheduleable* object : objects) {
        due = std::min(due, object->secondsUntilDue());
        if (due <= 0.0f) {
            return 0.0f;
        }
    }
    return due;
}

void Scheduler::idle(float seconds) {
    if (updating) {
        return;
    }
    for (Scheduleable* object : objects) {
        object->onIdle(seconds);
    }
}

void Scheduler::update(float dt) {
    // An object's update that advanced the scheduler again would walk the same list twice in a frame.
    if (updating) {
        return;
    }
    updating = true;
    // Nothing changes the list during the walk, so its length and contents are those at the start.
    // An object removed during the pass, also by its own destructor, is passed over: the address may
    // already point at freed memory.
    const size_t count = objects.size();
    for (size_t i = 0; i < count; ++i) {
        Scheduleable* object = objects[i];
        if (!pending->empty() && pending->hasRemoval(object)) {
            continue;
        }
        object->onUpdate(dt);
    }
    updating = false;
    pending->apply([this](Scheduleable* object) { append(object); },
                   [this](Scheduleable* object) { eraseAll(object); });
}

} // namespace tarn
