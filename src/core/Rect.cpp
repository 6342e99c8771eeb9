/*
 * Answers overlap and containment questions and combines rectangles; since a size is stored, the
 * combining methods work on edges and subtract at the end.
 */
#include "core/Rect.h"

#include <algorithm>

namespace tarn {

bool Rect::intersects(const Rect& other) const {
    return !(other.x > x + width || other.y > y + height || x > other.x + other.width ||
             y > other.y + other.height);
}

void Rect::intersect(const Rect& a, const Rect& b) {
    // Rectangles that only touch get past this test: spans 0 to 10 and 10 to 15 give left 10 and
    // width 0.
    if (!a.intersects(b)) {
        *this = Rect();
        return;
    }
    float left = std::max(a.x, b.x);
    float top = std::max(a.y, b.y);
    float right = std::min(a.x + a.width, b.x + b.width);
    float bottom = std::min(a.y + a.height, b.y + b.height);
    *this = Rect(left, top, right - left, bottom - top);
}

void Rect::merge(const Rect& other) {
    // Edges go into locals first, as the assignment below overwrites the fields they come from.
    float left = std::min(x, other.x);
    float top = std::min(y, other.y);
    float right = std::max(x + width, other.x + other.width);
    float bottom = std::max(y + height, other.y + other.height);
    *this = Rect(left, top, right - left, bottom - top);
}

void Rect::extend(const glm::vec2& point) {
    // Taken before x moves: with x 2 and width 3, a point at 0 keeps right at 5, so the width
    // becomes 5.
    float right = x + width;
    float bottom = y + height;
    if (point.x < x) {
        x = point.x;
    } else if (point.x > right) {
        right = point.x;
    }
    if (point.y < y) {
        y = point.y;
    } else if (point.y > bottom) {
        bottom = point.y;
    }
    width = right - x;
    height = bottom - y;
}

bool Rect::contains(const glm::vec2& point) const {
    return x <= point.x && point.x <= x + width && y <= point.y && point.y <= y + height;
}

} // namespace tarn
