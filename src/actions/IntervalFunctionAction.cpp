/*
 * Forwards each progress worked out by IntervalAction's reset and step to a stored function, with
 * a null node when there is no target; an empty function is skipped.
 */
#include "actions/IntervalFunctionAction.h"

#include "scene/Node.h"

#include <utility>

namespace tarn {

IntervalFunctionAction::IntervalFunctionAction(float duration, std::function<void(Node*, float)> function)
    : IntervalAction(duration), function(std::move(function)) {}

IntervalFunctionAction::IntervalFunctionAction(std::function<void(Node*, float)> function)
    : function(std::move(function)) {}

void IntervalFunctionAction::update(float progress) {
    if (function) {
        function(target.get(), progress);
    }
}

} // namespace tarn
