#include "actions/Action.h"

#include "scene/Node.h"

namespace tarn {

Action::~Action() = default;

void Action::addInner(Action* inner) {
    delete inner;
}

void Action::reset() {}

void Action::finish() {}

bool Action::isDone() const {
    return started;
}

void Action::step(float) {}

void Action::start(const std::shared_ptr<Node>& node) {
    target = node;
    started = true;
    reset();
}

} // namespace tarn
