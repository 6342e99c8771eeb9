#pragma once

#include "actions/InstantAction.h"

#include <functional>

namespace tarn {

// Calls a function with the target node when it is started: inside a sequence at the moment the
// sequence reaches it, inside a repeat again at every cycle.
class FunctionAction : public InstantAction {
public:
    explicit FunctionAction(std::function<void(Node*)> function);

    void reset() override;

private:
    std::function<void(Node*)> function;
};

} // namespace tarn
