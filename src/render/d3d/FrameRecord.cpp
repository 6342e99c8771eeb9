#include "render/d3d/FrameRecord.h"

#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn::d3d {

namespace {

// One bit pattern for 0.0 and -0.0 alike does not matter here: records compare the bytes they were
// given, so the same drawing gives the same bytes.
bool sameBytes(const void* a, const void* b, std::size_t size) {
    return size == 0 || std::memcmp(a, b, size) == 0;
}

} // namespace

bool FrameRecord::Command::operator==(const Command& other) const {
    return kind == other.kind && std::equal(std::begin(values), std::end(values), std::begin(other.values)) &&
           texture == other.texture && deviceTexture == other.deviceTexture &&
           firstVertex == other.firstVertex && vertexCount == other.vertexCount &&
           firstIndex == other.firstIndex && indexCount == other.indexCount && coverage == other.coverage &&
           opaqueTexture == other.opaqueTexture;
}

void FrameRecord::begin(const glm::mat4& frameProjection) {
    projection = frameProjection;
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

bool FrameRecord::operator==(const FrameRecord& other) const {
    return sameBytes(&projection, &other.projection, sizeof(projection)) && commands == other.commands &&
           vertices.size() == other.vertices.size() && indices.size() == other.indices.size() &&
           sameBytes(vertices.data(), other.vertices.data(), vertices.size() * sizeof(Vertex)) &&
           sameBytes(indices.data(), other.indices.data(), indices.size() * sizeof(std::uint16_t));
}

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
            if (scissor || command.coverage || (command.texture != nullptr && !command.opaqueTexture)) {
                break;
            }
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

} // namespace tarn::d3d
