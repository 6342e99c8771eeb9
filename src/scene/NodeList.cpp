/*
 * Lays out the children of a node in a column or in wrapping lines. Both child hooks lead to
 * arrange(), an addition passing the new child and a removal passing null, and the mode then
 * selects the routine. Positions come from the sizes the children have at that moment; setting the
 * mode only stores it, and the next arrange() uses it.
 */
#include "scene/NodeList.h"

#include "core/Rect.h"

namespace tarn {

NodeList::NodeList() {
    // A state set on the list stays with the list and is not passed to its children, unless the
    // "stateStop" attribute turns this off.
    stateStop = true;
}

// Node::load calls this before loadChildren, so the mode is known when the element's own children
// are added.
void NodeList::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    auto found = attributes.find("arrangeMode");
    if (found == attributes.end()) {
        return;
    }
    const std::string mode = found->second.toString();
    if (mode == "vertical") {
        arrangeMode = Vertical;
    } else if (mode == "horizontal_lines" || mode == "horizontalLines") {
        arrangeMode = HorizontalLines;
    } else if (mode == "vertical_lines" || mode == "verticalLines") {
        arrangeMode = VerticalLines;
    }
}

void NodeList::onChildAdded(const std::shared_ptr<Node>& child) {
    arrange(child);
}

void NodeList::onChildRemoved() {
    arrange(nullptr);
}

void NodeList::arrange(const std::shared_ptr<Node>& given) {
    if (children.empty()) {
        return;
    }
    switch (arrangeMode) {
    case Vertical:
        arrangeVertical(given);
        break;
    case VerticalLines:
        arrangeLines(false);
        break;
    // The mode is a plain int that the setter does not check; a value outside the enum wraps in
    // rows.
    default:
        arrangeLines(true);
        break;
    }
}

void NodeList::arrangeVertical(const std::shared_ptr<Node>& given) {
    if (given) {
        // Sums the heights of the others, so siblings of 20 and 30 put the new child at y = 50.
        // Its x is kept.
        float y = 0.0f;
        for (const auto& child : children) {
            if (child != given) {
                y += child->getSize().y;
            }
        }
        given->setPosition(given->getPosition().x, y);
        return;
    }
    float y = 0.0f;
    for (const auto& child : children) {
        child->setPosition(child->getPosition().x, y);
        y += child->getSize().y;
    }
}

void NodeList::arrangeLines(bool rows) {
    // The line's extent starts empty at the origin on every pass: taken from where a child stood
    // before, it would carry old positions into the new layout (gaps after a removal, lines that
    // wrap early).
    Rect line;
    glm::vec2 cursor(0.0f);
    const float limit = rows ? size.x : size.y;
    for (const auto& child : children) {
        child->setPosition(cursor);
        line.merge(child->getRect());
        const float extent = rows ? line.width : line.height;
        // A child that exactly fills the line stays on it. With a width of 100 and children of 40
        // by 20, the first two stand at x = 0 and 40; the third would reach 120, so it moves to
        // (0, 20) and the fourth follows at (40, 20).
        if (extent > limit) {
            if (rows) {
                cursor = glm::vec2(0.0f, cursor.y + line.height);
                line = Rect(0.0f, cursor.y, 0.0f, 0.0f);
                child->setPosition(cursor);
                cursor.x = child->getSize().x;
            } else {
                cursor = glm::vec2(cursor.x + line.width, 0.0f);
                line = Rect(cursor.x, 0.0f, 0.0f, 0.0f);
                child->setPosition(cursor);
                cursor.y = child->getSize().y;
            }
        } else if (rows) {
            cursor.x += child->getSize().x;
        } else {
            cursor.y += child->getSize().y;
        }
    }
}

} // namespace tarn
