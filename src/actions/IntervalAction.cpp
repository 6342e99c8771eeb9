#include "actions/IntervalAction.h"

#include "core/Log.h"

#include <algorithm>
#include <stdexcept>

namespace tarn {

void IntervalAction::loadAttributes(const std::map<std::string, Value>& attributes) {
    readFloat(attributes, "d", duration);
    duration = validDuration(duration);
}

void IntervalAction::readFloat(const std::map<std::string, Value>& attributes, const std::string& name,
                               float& out) {
    const auto found = attributes.find(name);
    if (found == attributes.end()) {
        return;
    }
    // The value's conversion throws for text that does not begin with a number or is out of range;
    // one bad attribute in a designer's file must not end the game.
    try {
        out = found->second.asFloat();
    } catch (const std::exception&) {
        log("Action: attribute \"%s\" is not a number: \"%s\"", name.c_str(),
            found->second.toString().c_str());
    }
}

void IntervalAction::reset() {
    elapsed = 0.0f;
    lastStep = 0.0f;
    update(0.0f);
}

void IntervalAction::finish() {
    elapsed = duration;
}

bool IntervalAction::isDone() const {
    if (duration > 0.0f) {
        return elapsed >= duration;
    }
    return started;
}

void IntervalAction::step(float dt) {
    elapsed += dt;
    lastStep = dt;
    const float progress = duration > 0.0f ? std::min(elapsed / duration, 1.0f) : 1.0f;
    update(progress);
}

void IntervalAction::update(float) {}

} // namespace tarn
