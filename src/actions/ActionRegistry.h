#pragma once

#include <functional>
#include <map>
#include <string>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

namespace tarn {

class Action;

// The map from action-file tag to action class. Filled with every tag on first use; nothing registers
// further tags.
class ActionRegistry {
public:
    using Creator = std::function<Action*()>;

    // Made on first use and never freed.
    static ActionRegistry* instance();

    ActionRegistry(const ActionRegistry&) = delete;
    ActionRegistry& operator=(const ActionRegistry&) = delete;

    // A new action of the element's tag (matched exactly, case included), loaded from the element
    // but not started; the caller owns it. Null, without a message, for a tag that is not registered.
    Action* create(tinyxml2::XMLElement* element) const;

private:
    ActionRegistry();

    std::map<std::string, Creator> creators;
};

} // namespace tarn
