#include "actions/FunctionAction.h"

#include "scene/Node.h"

#include <utility>

namespace tarn {

FunctionAction::FunctionAction(std::function<void(Node*)> function) : function(std::move(function)) {}

void FunctionAction::reset() {
    // Without this a repeated function action would pile up elapsed time that no cycle ever uses.
    elapsed = 0.0f;
    lastStep = 0.0f;
    if (function) {
        function(target.get());
    }
}

} // namespace tarn
