#include "actions/Action.h"

#include "actions/ActionRegistry.h"
#include "core/XmlAttributes.h"
#include "scene/Node.h"
#include "scene/ResourceCache.h"

#include <tinyxml2.h>

namespace tarn {

Action::~Action() = default;

void Action::load(tinyxml2::XMLElement* element) {
    if (!element) {
        return;
    }
    if (const std::map<std::string, Value>* cached = ResourceCache::instance().cachedAttributes(*element)) {
        loadAttributes(*cached);
    } else {
        loadAttributes(readAttributes(*element));
    }
    // Depth first and in document order: each child is whole before the next sibling is read.
    for (tinyxml2::XMLElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (Action* inner = ActionRegistry::instance()->create(child)) {
            addInner(inner);
        }
    }
}

// Action elements do not honour a "content" include: no action reads one, and an include would need
// its own guard against files that include each other.
void Action::loadAttributes(const std::map<std::string, Value>&) {}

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
