/*
 * Keeps one frame as a list of commands over shared vertex and index arrays, tells whether two
 * such frames are the same, and works out a shorter list of draws. begin() empties the record and
 * the recording methods append to it, each draw noting where its batch starts in the arrays.
 * plan() then walks the commands in order: findCover() tells it which draws are hidden,
 * placePiece() gives the screen rectangle of the others, and those rectangles decide whether a
 * draw may join an earlier step. A plan refers to commands by position, so it holds only until the
 * record changes.
 */
#include "render/d3d/FrameRecord.h"

#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace tarn::d3d {

namespace {

// A piece's rectangle is widened by this many pixels on each side before it is compared: what a
// triangle touches lies within a pixel of its corners' bounds whatever the rasteriser's rules.
constexpr float kPixelMargin = 1.0f;

// The comparisons are strict, so boxes that share only an edge do not meet: 0 to 10 beside 10 to
// 20 fails at 10 < 10.
bool boxesMeet(const float* a, const float* b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

void intersectBox(float* box, float left, float top, float right, float bottom) {
    box[0] = std::max(box[0], left);
    box[1] = std::max(box[1], top);
    box[2] = std::min(box[2], right);
    box[3] = std::min(box[3], bottom);
}

// One bit pattern for 0.0 and -0.0 alike does not matter here: records compare the bytes they were
// given, so the same drawing gives the same bytes.
bool sameBytes(const void* a, const void* b, std::size_t size) {
    // An empty vector may give a null pointer, which memcmp must not be handed even for zero
    // bytes.
    return size == 0 || std::memcmp(a, b, size) == 0;
}

} // namespace

// Compares each field whatever the kind: a recording method leaves the fields its kind does not
// use at their defaults, so those cannot make two commands differ. Textures are compared by
// address, not by their pixels.
bool FrameRecord::Command::operator==(const Command& other) const {
    return kind == other.kind && std::equal(std::begin(values), std::end(values), std::begin(other.values)) &&
           texture == other.texture && deviceTexture == other.deviceTexture &&
           firstVertex == other.firstVertex && vertexCount == other.vertexCount &&
           firstIndex == other.firstIndex && indexCount == other.indexCount && coverage == other.coverage &&
           opaqueTexture == other.opaqueTexture;
}

namespace {

// A record keeps the memory of its largest frame unless that is past this and four times the frame
// it held last.
constexpr std::size_t kKeptBytes = 64 * 1024;

// Reads the size of the frame last held, so it has to run before the vector is cleared. Room for
// 40000 two-byte indices takes 80000 bytes, past the limit: 9000 in use let it go (36000 < 40000),
// 10000 keep it.
template <typename Vector> void letGoIfOversized(Vector& vector) {
    if (vector.capacity() * sizeof(typename Vector::value_type) > kKeptBytes &&
        vector.size() * 4 < vector.capacity()) {
        Vector().swap(vector);
    }
}

} // namespace

std::size_t FrameRecord::heldBytes() const {
    return commands.capacity() * sizeof(Command) + vertices.capacity() * sizeof(Vertex) +
           indices.capacity() * sizeof(std::uint16_t);
}

// The oversize checks come before the clears because they read how much the last frame used. After
// a clear the size is 0, and an array past the limit would be freed and grown again each frame.
void FrameRecord::begin(const glm::mat4& frameProjection) {
    projection = frameProjection;
    letGoIfOversized(commands);
    letGoIfOversized(vertices);
    letGoIfOversized(indices);
    commands.clear();
    vertices.clear();
    indices.clear();
    textures.clear();
}

void FrameRecord::clear(Color color) {
    Command command;
    command.kind = Kind::Clear;
    command.values[0] = color.value;
    commands.push_back(command);
}

void FrameRecord::viewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    Command command;
    command.kind = Kind::Viewport;
    command.values[0] = x;
    command.values[1] = y;
    command.values[2] = width;
    command.values[3] = height;
    commands.push_back(command);
}

// The edges are signed but the stored values are not: -5 is kept as 4294967291, and a reader has
// to cast back to a signed integer to get -5 again.
void FrameRecord::scissor(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    Command command;
    command.kind = Kind::Scissor;
    command.values[0] = static_cast<std::uint32_t>(left);
    command.values[1] = static_cast<std::uint32_t>(top);
    command.values[2] = static_cast<std::uint32_t>(right);
    command.values[3] = static_cast<std::uint32_t>(bottom);
    commands.push_back(command);
}

void FrameRecord::noScissor() {
    Command command;
    command.kind = Kind::NoScissor;
    commands.push_back(command);
}

void FrameRecord::draw(const std::shared_ptr<Texture>& texture, const void* deviceTexture, bool coverage,
                       bool opaqueTexture, const std::vector<Vertex>& batchVertices,
                       const std::vector<std::uint16_t>& batchIndices) {
    Command command;
    command.kind = Kind::Draw;
    command.texture = texture.get();
    command.deviceTexture = deviceTexture;
    command.coverage = coverage;
    command.opaqueTexture = opaqueTexture;
    // The offsets are taken before the batch is appended. After a first batch of 4 vertices and 6
    // indices, the second starts at vertex 4 and index 6, while its own indices still count from 0
    // and so stay within 16 bits however long the frame is.
    command.firstVertex = static_cast<std::uint32_t>(vertices.size());
    command.vertexCount = static_cast<std::uint32_t>(batchVertices.size());
    command.firstIndex = static_cast<std::uint32_t>(indices.size());
    command.indexCount = static_cast<std::uint32_t>(batchIndices.size());
    commands.push_back(command);
    vertices.insert(vertices.end(), batchVertices.begin(), batchVertices.end());
    indices.insert(indices.end(), batchIndices.begin(), batchIndices.end());
    if (texture) {
        textures.push_back(texture);
    }
}

// The sizes are compared before the bytes, since sameBytes() reads this record's length from both
// arrays.
bool FrameRecord::operator==(const FrameRecord& other) const {
    return sameBytes(&projection, &other.projection, sizeof(projection)) && commands == other.commands &&
           vertices.size() == other.vertices.size() && indices.size() == other.indices.size() &&
           sameBytes(vertices.data(), other.vertices.data(), vertices.size() * sizeof(Vertex)) &&
           sameBytes(indices.data(), other.indices.data(), indices.size() * sizeof(std::uint16_t));
}

// Tests the six indices from this one on; the caller makes sure that many are left. Corners are
// projected to clip space, where the viewport runs from -1 to 1 on both axes. A wrong no only
// loses a saving while a wrong yes would hide what shows, so doubtful cases answer false.
bool FrameRecord::coversViewport(const Command& command, std::uint32_t index) const {
    const std::uint16_t* quad = indices.data() + command.firstIndex + index;
    // Two triangles over four corners of one axis-aligned rectangle, sharing a diagonal.
    glm::vec4 corners[6];
    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    for (int i = 0; i < 6; ++i) {
        if (quad[i] >= command.vertexCount) {
            return false;
        }
        const Vertex& vertex = vertices[command.firstVertex + quad[i]];
        if ((vertex.color.value >> 24) != 0xFF) {
            return false;
        }
        corners[i] = projection * glm::vec4(vertex.x, vertex.y, vertex.z, 1.0f);
        // Each corner of a picture covering the viewport lies on or beyond two of its edges: most
        // geometry is turned away at its first corner.
        if (corners[i].w != 1.0f || std::abs(corners[i].x) < 1.0f || std::abs(corners[i].y) < 1.0f) {
            return false;
        }
        minX = i == 0 ? corners[i].x : std::min(minX, corners[i].x);
        maxX = i == 0 ? corners[i].x : std::max(maxX, corners[i].x);
        minY = i == 0 ? corners[i].y : std::min(minY, corners[i].y);
        maxY = i == 0 ? corners[i].y : std::max(maxY, corners[i].y);
    }
    if (minX > -1.0f || maxX < 1.0f || minY > -1.0f || maxY < 1.0f) {
        return false;
    }
    // Every corner on the rectangle's corners; each triangle has three different ones, and the two
    // triangles share exactly two opposite corners, so together they fill the rectangle.
    auto cornerOf = [&](int i) {
        const bool right = corners[i].x == maxX;
        const bool bottom = corners[i].y == maxY;
        // The bounds came from these very values, so exact comparison works. A NaN gets through
        // the range tests above but equals neither bound, and is turned away here.
        if ((!right && corners[i].x != minX) || (!bottom && corners[i].y != minY)) {
            return -1;
        }
        return (right ? 1 : 0) | (bottom ? 2 : 0);
    };
    int first = 0;
    int second = 0;
    for (int i = 0; i < 3; ++i) {
        const int a = cornerOf(i);
        const int b = cornerOf(i + 3);
        if (a < 0 || b < 0) {
            return false;
        }
        first |= 1 << a;
        second |= 1 << b;
    }
    // Each triangle is a set of corner bits. Corners 0, 1, 3 give 0xB and 0, 3, 2 give 0xD:
    // together 0xF, shared 0x9, the diagonal from 0 to 3. A triangle naming a corner twice has
    // fewer than three bits and fails the count.
    const int shared = first & second;
    // Three corners each, four in all, and the two shared ones opposite (0 and 3, or 1 and 2).
    return (first | second) == 0xF && shared != first && (shared == 0x9 || shared == 0x6) &&
           __builtin_popcount(static_cast<unsigned>(first)) == 3 &&
           __builtin_popcount(static_cast<unsigned>(second)) == 3;
}

FrameRecord::Cover FrameRecord::findCover() const {
    Cover cover;
    bool scissor = false;
    bool viewportSet = false;
    std::uint32_t viewportValues[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& command = commands[i];
        switch (command.kind) {
        case Kind::Clear:
            break;
        case Kind::Viewport:
            // A second, different viewport: what the first one showed is not covered by a picture
            // filling the second.
            if (viewportSet && !std::equal(std::begin(viewportValues), std::end(viewportValues),
                                           std::begin(command.values))) {
                return Cover{};
            }
            viewportSet = true;
            std::copy(std::begin(command.values), std::end(command.values), std::begin(viewportValues));
            break;
        case Kind::Scissor:
            scissor = true;
            break;
        case Kind::NoScissor:
            scissor = false;
            break;
        case Kind::Draw:
            // A scissor could cut the picture, and glyph coverage or a texture with see-through
            // pixels lets the ground show. Without a texture the vertices' alpha decides alone,
            // which coversViewport() checks.
            if (scissor || command.coverage || (command.texture != nullptr && !command.opaqueTexture)) {
                break;
            }
            // Steps by triangle, not by quad, because a covering pair may start at any triangle:
            // with 12 indices it tries 0, 3 and 6. A later find replaces an earlier one.
            for (std::uint32_t index = 0; index + 6 <= command.indexCount; index += 3) {
                if (coversViewport(command, index)) {
                    cover = Cover{true, i, index};
                }
            }
            break;
        }
    }
    return cover;
}

// Projects the bounds of the piece's vertices and cuts them to the viewport and scissor; a null
// pointer means that one is not set. A piece whose bounds cannot be worked out counts as filling
// all that the viewport and scissor allow, so it blocks moves across it instead of being left out.
bool FrameRecord::placePiece(Piece& piece, const std::uint32_t* viewport,
                             const std::uint32_t* scissor) const {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const Command& command = commands[piece.command];
    // Design space first: the projection of an axis-aligned box's corners bounds the projection of
    // what lies inside it, as long as the projection keeps w at 1 (it is orthographic).
    float low[3] = {kInfinity, kInfinity, kInfinity};
    float high[3] = {-kInfinity, -kInfinity, -kInfinity};
    bool everywhere = viewport == nullptr;
    const auto take = [&](const Vertex& vertex) {
        const float position[3] = {vertex.x, vertex.y, vertex.z};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], position[axis]);
            high[axis] = std::max(high[axis], position[axis]);
        }
    };
    // For a whole batch each vertex is read once, not once per index: 4 reads instead of 6 for a
    // quad. A vertex that no index uses can only enlarge the box, which may cost a merge but not
    // change the picture.
    if (!everywhere && piece.firstIndex == 0 && piece.indexCount == command.indexCount) {
        for (std::uint32_t i = 0; i < command.vertexCount; ++i) {
            take(vertices[command.firstVertex + i]);
        }
        for (std::uint32_t i = 0; i < piece.indexCount && !everywhere; ++i) {
            everywhere = indices[command.firstIndex + i] >= command.vertexCount;
        }
    } else {
        for (std::uint32_t i = 0; i < piece.indexCount && !everywhere; ++i) {
            const std::uint16_t index = indices[command.firstIndex + piece.firstIndex + i];
            everywhere = index >= command.vertexCount;
            if (!everywhere) {
                take(vertices[command.firstVertex + index]);
            }
        }
    }
    // glm stores columns, so the fourth entry of each column makes up the row that yields w. With
    // 0, 0, 0, 1 there, w is 1 for every point and the corners need no divide.
    const glm::vec4 w = glm::vec4(projection[0][3], projection[1][3], projection[2][3], projection[3][3]);
    everywhere = everywhere || w != glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    float box[4] = {kInfinity, kInfinity, -kInfinity, -kInfinity};
    if (!everywhere) {
        const float width = static_cast<float>(viewport[2]);
        const float height = static_cast<float>(viewport[3]);
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec4 point((corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1],
                                  (corner & 4) ? high[2] : low[2], 1.0f);
            const glm::vec4 clip = projection * point;
            // Normalised device coordinates to the back buffer, whose y grows downwards.
            const float x = static_cast<float>(viewport[0]) + (clip.x + 1.0f) * 0.5f * width;
            const float y = static_cast<float>(viewport[1]) + (1.0f - clip.y) * 0.5f * height;
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
        // Not a number anywhere (a vertex or the projection) leaves no bounds worth trusting.
        everywhere = !(std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) &&
                       std::isfinite(box[3]));
    }
    if (everywhere) {
        box[0] = box[1] = -kInfinity;
        box[2] = box[3] = kInfinity;
    } else {
        // Widened before it is cut, so the margin cannot reach past the viewport. In one 800 wide
        // at x 0, a piece starting at 800.5 becomes 799.5 and is kept; one starting at 801 becomes
        // 800 and is dropped.
        box[0] -= kPixelMargin;
        box[1] -= kPixelMargin;
        box[2] += kPixelMargin;
        box[3] += kPixelMargin;
    }
    if (viewport != nullptr) {
        intersectBox(box, static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                     static_cast<float>(viewport[0]) + static_cast<float>(viewport[2]),
                     static_cast<float>(viewport[1]) + static_cast<float>(viewport[3]));
    }
    if (scissor != nullptr) {
        intersectBox(box, static_cast<float>(static_cast<std::int32_t>(scissor[0])),
                     static_cast<float>(static_cast<std::int32_t>(scissor[1])),
                     static_cast<float>(static_cast<std::int32_t>(scissor[2])),
                     static_cast<float>(static_cast<std::int32_t>(scissor[3])));
    }
    std::copy(std::begin(box), std::end(box), std::begin(piece.box));
    // A box without width or height holds no pixel, so an empty scissor drops even a piece that
    // could not be bounded.
    return box[0] < box[2] && box[1] < box[3];
}

// Carries the current viewport and scissor along while turning draws into pieces chained under
// steps. The links are indices, not pointers, since both vectors may move as they grow.
void FrameRecord::plan(Plan& out, std::uint32_t mostVertices, std::uint32_t mostIndices) const {
    out.steps.clear();
    out.pieces.clear();
    const Cover cover = findCover();
    bool scissorOn = false;
    std::uint32_t scissorRect[4] = {0, 0, 0, 0};
    bool viewportSet = false;
    std::uint32_t viewportRect[4] = {0, 0, 0, 0};
    // A clear or a new viewport is a wall: nothing moves from after it to before it.
    std::size_t firstMovable = 0;
    // The step's first command stands for all its pieces, as each joined through this same test.
    // The unblended cover step takes no others. With the scissor off, the rectangles are leftovers
    // and are ignored.
    const auto sameState = [&](const Step& step, const Command& command) {
        const Command& first = commands[step.command];
        return step.blend && first.texture == command.texture &&
               first.deviceTexture == command.deviceTexture && first.coverage == command.coverage &&
               step.scissor == scissorOn &&
               (!scissorOn ||
                std::equal(std::begin(scissorRect), std::end(scissorRect), std::begin(step.scissorRect)));
    };
    // The step's joint box gives a quick no; only when it meets are the pieces looked at. On one
    // axis, pieces at 0 to 10 and 90 to 100 have a joint box of 0 to 100, which a piece at 40 to
    // 50 meets though it touches neither.
    const auto touches = [&out](const Step& step, const Piece& piece) {
        if (!boxesMeet(step.box, piece.box)) {
            return false;
        }
        for (std::size_t p = step.firstPiece; p != kEnd; p = out.pieces[p].next) {
            if (boxesMeet(out.pieces[p].box, piece.box)) {
                return true;
            }
        }
        return false;
    };
    const auto addPiece = [&](std::size_t commandIndex, std::uint32_t first, std::uint32_t count,
                              bool blend) {
        if (count == 0) {
            return;
        }
        Piece piece;
        piece.command = commandIndex;
        piece.firstIndex = first;
        piece.indexCount = count;
        piece.next = kEnd;
        if (!placePiece(piece, viewportSet ? viewportRect : nullptr, scissorOn ? scissorRect : nullptr)) {
            // Outside the viewport or the scissor: it draws nothing.
            return;
        }
        const Command& command = commands[commandIndex];
        const std::size_t added = out.pieces.size();
        out.pieces.push_back(piece);
        if (blend) {
            // Looks back from the newest step to the wall. With textures A, B, A, the third batch
            // passes B's step if they do not touch and joins the first: three batches, two draws.
            // State is tested before overlap because a piece may overlap the step it joins: it
            // goes last in the chain and is still drawn after the others.
            for (std::size_t s = out.steps.size(); s-- > firstMovable;) {
                Step& step = out.steps[s];
                // The batch counts with all its vertices even when only some of its indices are
                // drawn, because the renderer copies them all. A full step does not end the
                // search: if the piece does not touch it, it may still be passed.
                if (sameState(step, command) && step.vertexCount + command.vertexCount <= mostVertices &&
                    step.indexCount + count <= mostIndices) {
                    out.pieces[step.lastPiece].next = added;
                    step.lastPiece = added;
                    step.vertexCount += command.vertexCount;
                    step.indexCount += count;
                    step.box[0] = std::min(step.box[0], piece.box[0]);
                    step.box[1] = std::min(step.box[1], piece.box[1]);
                    step.box[2] = std::max(step.box[2], piece.box[2]);
                    step.box[3] = std::max(step.box[3], piece.box[3]);
                    return;
                }
                // The piece must be drawn after this step, so no earlier one can take it and it
                // gets a new step at the end.
                if (touches(step, piece)) {
                    break;
                }
            }
        }
        Step step;
        step.kind = Kind::Draw;
        step.command = commandIndex;
        step.scissor = scissorOn;
        std::copy(std::begin(scissorRect), std::end(scissorRect), std::begin(step.scissorRect));
        step.blend = blend;
        step.firstPiece = step.lastPiece = added;
        step.vertexCount = command.vertexCount;
        step.indexCount = count;
        std::copy(std::begin(piece.box), std::end(piece.box), std::begin(step.box));
        out.steps.push_back(step);
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& command = commands[i];
        switch (command.kind) {
        case Kind::Clear:
        case Kind::Viewport: {
            Step step;
            step.kind = command.kind;
            step.command = i;
            out.steps.push_back(step);
            firstMovable = out.steps.size();
            if (command.kind == Kind::Viewport) {
                viewportSet = true;
                std::copy(std::begin(command.values), std::end(command.values), std::begin(viewportRect));
            }
            break;
        }
        case Kind::Scissor:
            scissorOn = true;
            std::copy(std::begin(command.values), std::end(command.values), std::begin(scissorRect));
            break;
        case Kind::NoScissor:
            scissorOn = false;
            break;
        case Kind::Draw:
            if (cover.found && i < cover.command) {
                // Hidden under the cover.
                break;
            }
            if (cover.found && i == cover.command) {
                // The cover replaces every pixel: nothing to blend with, and nothing drawn after it
                // can go before it.
                addPiece(i, cover.index, 6, false);
                // The rest of the batch after its cover. With 18 indices and the cover at 6, the
                // quad takes 6 to 11 and the rest starts at 12 with 18 - 6 - 6 = 6 indices.
                // findCover() only names an index with six left, so the count cannot drop below 0;
                // at 0 addPiece returns at once.
                addPiece(i, cover.index + 6, command.indexCount - cover.index - 6, true);
                break;
            }
            addPiece(i, 0, command.indexCount, true);
            break;
        }
    }
}

} // namespace tarn::d3d
