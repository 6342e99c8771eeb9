#pragma once

#include "scene/Node.h"

#include <map>
#include <memory>
#include <string>

namespace tarn {

// A container that places its children itself, again whenever a child is added or removed: in one
// column, in rows that wrap at its width, or in columns that wrap at its height. It only moves its
// children; it never resizes itself or them and draws nothing of its own.
class NodeList : public virtual Node {
public:
    enum ArrangeMode { Vertical = 0, HorizontalLines = 1, VerticalLines = 2 };

    NodeList();

    // The node's attributes, then "arrangeMode": "vertical", "horizontal_lines" (or
    // "horizontalLines"), "vertical_lines" (or "verticalLines"); any other text keeps the mode.
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    void onChildAdded(const std::shared_ptr<Node>& child) override;
    void onChildRemoved() override;

    // Places the children. In the vertical mode a given child alone goes below all the others;
    // without one, and in the wrapping modes, every child is placed again.
    void arrange(const std::shared_ptr<Node>& given);

    void setArrangeMode(int mode) { arrangeMode = mode; }
    int getArrangeMode() const { return arrangeMode; }

private:
    void arrangeVertical(const std::shared_ptr<Node>& given);
    void arrangeLines(bool rows);

    int arrangeMode = HorizontalLines;
};

} // namespace tarn
