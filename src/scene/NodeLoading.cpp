// Scene files, the common attributes, named states and the binding of the state to a data source.

#include "actions/ActionManager.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Log.h"
#include "core/XmlAttributes.h"
#include "scene/Node.h"
#include "scene/NodeFactory.h"
#include "scene/ResourceCache.h"
#include "scene/SceneFile.h"
#include "scene/StateSwitchAction.h"

#include <tinyxml2.h>

#include <cstring>
#include <typeinfo>

namespace tarn {

namespace {

// Number attributes: a leading decimal number, the rest ignored. Text that does not begin with a
// number is logged and leaves the property alone.
bool readNumber(const std::string& key, const Value& value, float& number) {
    if (SceneFile::parseNumber(value.toString(), number)) {
        return true;
    }
    log("Node: attribute \"%s\" is not a number: \"%s\" (in %s); ignored", key.c_str(),
        value.toString().c_str(), SceneFile::current().c_str());
    return false;
}

} // namespace

// Attributes come before children, so a child is added to a parent that already has its own
// values. A null element changes nothing, which also covers a file without a root.
void Node::load(tinyxml2::XMLElement* element) {
    if (!element) {
        return;
    }
    if (const std::map<std::string, Value>* cached = ResourceCache::instance().cachedAttributes(*element)) {
        loadAttributes(*cached);
    } else {
        loadAttributes(readAttributes(*element));
    }
    loadChildren(element);
    isSetUp = false;
}

void Node::loadFromFile(const std::string& path) {
    // The old children are discarded for good: those on stage leave it first, so that their actions
    // (which would keep them alive and animated) and their bindings go with them.
    std::shared_ptr<Node> self = keepAlive();
    // Leaving the stage can run hooks that remove or move a sibling, so the parent is checked
    // again for each child before it is told to leave.
    for (const std::shared_ptr<Node>& child : getChildren()) {
        if (child->parent == this && child->onStage) {
            child->exitStage();
        }
    }
    removeAllChildren();
    SceneFile::Include include(path);
    // The old children are already gone here: a refused file leaves the node empty.
    if (!include.accepted()) {
        return;
    }
    load(SceneFile::root(path));
}

// Merges the file into this node: the root's attributes and children are applied here, its tag is
// not looked at and no extra node is made. Unlike loadFromFile, it keeps the children already
// present.
void Node::includeContent(const std::string& path) {
    SceneFile::Include include(path);
    if (!include.accepted()) {
        return;
    }
    load(SceneFile::root(path));
}

void Node::loadAttributes(const std::map<std::string, Value>& attributes) {
    auto content = attributes.find("content");
    // The included file goes first so that the element's own attributes override it: x = 10 in the
    // file and x = 20 on the element give 20.
    if (content != attributes.end()) {
        includeContent(content->second.toString());
    }
    // The map yields keys in sorted order, not file order. "scale" therefore comes before
    // "scale_x", and scale = 2 with scale_x = 3 gives 3 by 2 however they were written. The same
    // order lets "anchor_x" override "anchor".
    for (const auto& attribute : attributes) {
        applyAttribute(attribute.first, attribute.second);
    }
}

// Returns whether the key is one of the common attributes, not whether its value was usable: a
// known key with a malformed number is logged and still gives true.
bool Node::applyAttribute(const std::string& key, const Value& value) {
    float number = 0.0f;
    if (key == "x" || key == "y") {
        if (readNumber(key, value, number)) {
            (key == "x" ? position.x : position.y) = number;
            dirty = true;
        }
    } else if (key == "w" || key == "h") {
        if (readNumber(key, value, number)) {
            (key == "w" ? size.x : size.y) = number;
            sizeSet = true;
            // Runs once per key. "h" sorts before "w", so when both are given the first call still
            // sees the old width.
            onResize();
        }
    } else if (key == "scale_x" || key == "scale_y") {
        if (readNumber(key, value, number)) {
            (key == "scale_x" ? scale.x : scale.y) = number;
            dirty = true;
        }
    } else if (key == "scale") {
        if (readNumber(key, value, number)) {
            scale.x = number;
            scale.y = number;
            dirty = true;
        }
    } else if (key == "color" || key == "c") {
        color.parseHex(value.toString());
    } else if (key == "name") {
        name = value.toString();
    } else if (key == "angle") {
        if (readNumber(key, value, number)) {
            angle = number;
            dirty = true;
        }
    } else if (key == "anchor_x" || key == "anchor_y") {
        if (readNumber(key, value, number)) {
            (key == "anchor_x" ? anchor.x : anchor.y) = number;
            // An explicit anchor number ends the centring; the other axis keeps the value it had.
            centered = false;
            dirty = true;
        }
    } else if (key == "anchor") {
        // A size of 80 by 40 gives an anchor of (40, 20). Text other than "center" clears the flag
        // but leaves the anchor numbers alone.
        const bool center = value.toString() == "center";
        if (center) {
            anchor.x = size.x * 0.5f;
            anchor.y = size.y * 0.5f;
        }
        if (center != centered) {
            centered = center;
            dirty = true;
        }
    } else if (key == "fillParent") {
        fillParent = value.asBool();
    } else if (key == "centerParent") {
        centerParent = value.asBool();
    } else if (key == "fitParent") {
        fitParent = value.asBool();
    } else if (key == "visible") {
        visible = value.asBool();
    } else if (key == "enabled") {
        enabled = value.asBool();
    } else if (key == "scissor" || key == "clip" || key == "clipping") {
        clipping = value.asBool();
    } else if (key == "action") {
        actionFile = value.toString();
    } else if (key == "stateStop" || key == "state_stop") {
        stateStop = value.asBool();
    } else if (key == "parentAlign") {
        // Unrecognised text keeps the alignment as it was; the vertical attribute below does the
        // same.
        const std::string text = value.toString();
        if (text == "left") {
            parentAlign = HorizontalAlign::Left;
        } else if (text == "right") {
            parentAlign = HorizontalAlign::Right;
        } else if (text == "center") {
            parentAlign = HorizontalAlign::Center;
        }
    } else if (key == "parentVAlign") {
        const std::string text = value.toString();
        if (text == "top") {
            parentVAlign = VerticalAlign::Top;
        } else if (text == "bottom") {
            parentVAlign = VerticalAlign::Bottom;
        } else if (text == "center") {
            parentVAlign = VerticalAlign::Center;
        }
    } else if (key == "stateDataSource") {
        // Only stores the key. Listening starts with registerStateDataSourceListener().
        setStateDataSource(value.toString());
    } else if (key != "content") {
        // "content" does not get here: loadAttributes has already handled it, so it counts as
        // known and is not loaded twice.
        return false;
    }
    return true;
}

void Node::loadChildren(tinyxml2::XMLElement* element) {
    if (!element) {
        return;
    }
    // Room for them all at once: effects and pieces are built on every move.
    std::size_t elements = 0;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        ++elements;
    }
    // An upper bound, since "state" elements and unknown tags are counted too. Existing children
    // are included because an included file may have added some.
    children.reserve(children.size() + elements);
    for (tinyxml2::XMLElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "state") == 0) {
            NodeState state(child);
            if (!child->Attribute("name")) {
                log("Node: a \"state\" without a name is skipped (in %s)", SceneFile::current().c_str());
                continue;
            }
            // A later state replaces an earlier one of the same name, so the element's own states
            // win over those from its content file.
            states[state.name] = state;
        } else if (std::shared_ptr<Node> node = NodeFactory::instance()->create(child)) {
            addChild(node);
        }
    }
}

// --- Named states ---

void Node::setState(const std::string& stateName, float time) {
    // Ends the call for the children as well: repeating the current state does not reach them.
    if (activeState == stateName) {
        return;
    }
    std::shared_ptr<Node> self = keepAlive();
    // Recorded before anything is applied, so a hook that asks for the same state again returns at
    // once. It is recorded even when this node defines no such state, as the children may.
    activeState = stateName;
    auto found = states.find(stateName);
    if (found != states.end()) {
        // A copy: the hooks that applying it runs may capture a new default state.
        const NodeState state = found->second;
        if (time != 0.0f) {
            // Actions already running on this node are dropped first, or an unfinished switch
            // would compete with the new one. The new switch starts from the node's present
            // values.
            ActionManager::instance()->removeTarget(this);
            runAction(new StateSwitchAction(NodeState(*this), state, time));
        } else {
            state.applyTo(*this);
        }
    }
    if (stateStop) {
        return;
    }
    ChildWalk walk(children);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        // Setting a state can run hooks that take children away, so only those that still belong
        // to this node are called.
        if (Node* child = walk[i]; child->parent == this) {
            child->setState(stateName, time);
        }
    }
}

// Without force the first "default" stays, including one defined in the scene file; with force the
// present values replace it.
void Node::captureDefaultState(bool force) {
    if (force || states.find("default") == states.end()) {
        states["default"] = NodeState(*this);
    }
}

// --- The state binding ---

void Node::setStateDataSource(const std::string& key) {
    // The old registration belongs to the old key's source and would keep driving the state. The
    // new key is not listened to until registration is requested.
    if (stateRegistration) {
        unregisterStateDataSourceListener();
    }
    stateDataSource = key;
}

void Node::registerStateDataSourceListener() {
    EventManager& events = EventManager::instance();
    // Repeated calls are harmless: a live registration is kept, and a node without a key does
    // nothing.
    if (stateDataSource.empty() || events.isRegistered(stateRegistration)) {
        return;
    }
    // The plain registry answers every key here, "@" and "$" ones too: the state binding never asks
    // the player services.
    DataSource* source = getDataSource(stateDataSource);
    // The callback holds a bare pointer to this node, so the registration has to be removed before
    // the node is destroyed.
    stateRegistration = events.addCallback(source, typeid(DataSource::ChangedEvent), [this](Event* event) {
        auto* changed = dynamic_cast<DataSource::ChangedEvent*>(event);
        auto* changedSource = dynamic_cast<DataSource*>(event->source);
        // Changes that this node made itself are ignored, so it does not react to its own writes.
        if (changed && changedSource && changed->origin != this) {
            setState(changedSource->value.toString(), 0.5f);
        }
    });
    // The source reports only changes, so its present value is taken over here by hand.
    setState(source->value.toString(), 0.5f);
}

void Node::unregisterStateDataSourceListener() {
    if (stateRegistration) {
        EventManager::instance().removeRegistration(stateRegistration);
    }
    // Zero means "not registered". The key is kept, so the node can be bound again later.
    stateRegistration = 0;
}

void Node::unbindStateDataSource() {
    if (stateRegistration) {
        unregisterStateDataSourceListener();
    }
}

} // namespace tarn
