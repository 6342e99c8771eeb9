/*
 * Builds actions from the elements of an action file. The tag picks a creator from a map, the
 * creator makes a default-constructed action, and load then fills it from the element.
 * Action::load calls create for each child element in turn, so nested elements become nested
 * actions.
 */
#include "actions/ActionRegistry.h"

#include "actions/ColorAction.h"
#include "actions/EasingAction.h"
#include "actions/MoveAction.h"
#include "actions/MoveToAction.h"
#include "actions/RepeatAction.h"
#include "actions/RotateAction.h"
#include "actions/RotateToAction.h"
#include "actions/ScaleAction.h"
#include "actions/Sequence.h"
#include "actions/Spawn.h"
#include "actions/WaitAction.h"
#include "core/Log.h"

#include <tinyxml2.h>

namespace tarn {

namespace {

// T needs a default constructor, as the settings only arrive later through load.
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
    creators["move"] = createAction<MoveAction>;
    creators["move_to"] = createAction<MoveToAction>;
    creators["repeat"] = createAction<RepeatAction>;
    creators["rotate"] = createAction<RotateAction>;
    creators["rotate_to"] = createAction<RotateToAction>;
    creators["scale"] = createAction<ScaleAction>;
    creators["color"] = createAction<ColorAction>;
}

Action* ActionRegistry::create(tinyxml2::XMLElement* element) const {
    if (!element) {
        log("ActionRegistry: no element to build an action from");
        return nullptr;
    }
    const auto found = creators.find(element->Name());
    if (found == creators.end()) {
        // An unregistered tag is skipped along with everything nested in it, since only load goes
        // on to the children.
        return nullptr;
    }
    Action* action = found->second();
    action->load(element);
    return action;
}

} // namespace tarn
