#include "actions/ActionRegistry.h"

#include "actions/EasingAction.h"
#include "actions/RepeatAction.h"
#include "actions/Sequence.h"
#include "actions/Spawn.h"
#include "actions/WaitAction.h"
#include "core/Log.h"

#include <tinyxml2.h>

namespace tarn {

namespace {

template <typename T> Action* createAction() {
    return new T();
}

} // namespace

ActionRegistry* ActionRegistry::instance() {
    static ActionRegistry* registry = new ActionRegistry();
    return registry;
}

ActionRegistry::ActionRegistry() {
    creators["sequence"] = createAction<Sequence>;
    creators["spawn"] = createAction<Spawn>;
    creators["wait"] = createAction<WaitAction>;
    creators["easing"] = createAction<EasingAction>;
    creators["repeat"] = createAction<RepeatAction>;
}

Action* ActionRegistry::create(tinyxml2::XMLElement* element) const {
    if (!element) {
        log("ActionRegistry: no element to build an action from");
        return nullptr;
    }
    const auto found = creators.find(element->Name());
    if (found == creators.end()) {
        return nullptr;
    }
    Action* action = found->second();
    action->load(element);
    return action;
}

} // namespace tarn
