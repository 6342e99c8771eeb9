/*
 * Gathers meshes into one batch of vertices and indices, and keeps the transform, colour and clip
 * state they are drawn with. Transform and colour are worked into the vertices as a mesh is added,
 * so changing them later does not touch what is already gathered and needs no flush. The clip is
 * not part of a vertex, so popClip flushes before it restores an outer one. A mesh goes from draw
 * through drawVertexData to appendPart, which has makeRoom submit a batch that is too full before
 * it appends.
 */
#include "render/BaseRender.h"

#include "core/Log.h"
#include "render/FrameCache.h"
#include "render/VertexData.h"

#include <algorithm>

namespace tarn {

namespace {
// A plain pointer that owns nothing; withdraw clears it when the renderer it points at goes.
Render* currentRenderer = nullptr;
} // namespace

BaseRender::~BaseRender() {
    withdraw();
}

void BaseRender::withdraw() {
    // Another renderer may have been installed since; the test keeps the end of an older one from
    // removing it.
    if (currentRenderer == this) {
        currentRenderer = nullptr;
    }
    FrameCache::instance().forgetRenderer(this);
}

Render* BaseRender::current() {
    return currentRenderer;
}

void BaseRender::setCurrent(Render* renderer) {
    currentRenderer = renderer;
}

std::shared_ptr<VertexData> BaseRender::createVertexData() {
    return std::make_shared<VertexData>();
}

void BaseRender::draw(const std::shared_ptr<VertexData>& data) {
    if (data) {
        drawVertexData(*data);
    }
}

void BaseRender::drawVertexData(const VertexData& data) {
    // Indices of one mesh are 16-bit, so vertices past what they address can never be drawn.
    const size_t vertexCount = std::min(data.vertices.size(), kMaxBatchVertices);
    if (vertexCount < data.vertices.size()) {
        log("drawVertexData: %zu vertices are more than 16-bit indices address; drawing the first %zu",
            data.vertices.size(), vertexCount);
    }
    // A mesh with more indices than the device's buffer holds goes out in whole triangles, each part
    // with its own copy of the vertices.
    const size_t chunk = kMaxBatchIndices - kMaxBatchIndices % 3;
    size_t start = 0;
    // The body runs at least once, so a mesh without indices still adds its vertices.
    do {
        const size_t count = std::min(chunk, data.indices.size() - start);
        if (!appendPart(data, vertexCount, start, count)) {
            log("drawVertexData: an index points past the mesh's %zu vertices; the mesh is not drawn",
                vertexCount);
            return;
        }
        start += count;
    } while (start < data.indices.size());
}

bool BaseRender::appendPart(const VertexData& data, size_t vertexCount, size_t start, size_t count) {
    makeRoom(vertexCount, count);
    // Both sizes are read after makeRoom, which may have emptied the batch; read earlier, they
    // would shift the indices wrongly.
    const size_t base = batchVertices.size();
    const size_t indexBase = batchIndices.size();
    appendVertices(data, vertexCount);
    uint16_t highest = 0;
    for (size_t i = start; i < start + count; ++i) {
        const uint16_t index = data.indices[i];
        highest = std::max(highest, index);
        // Indices move from the mesh's numbering to the batch's: with 100 vertices already
        // gathered, index 3 becomes 103. makeRoom keeps base + vertexCount within 65536, so a
        // valid index does not wrap here. An invalid one might, but the check after the loop takes
        // the whole part back.
        batchIndices.push_back(static_cast<uint16_t>(index + base));
    }
    if (count > 0 && highest >= vertexCount) {
        // Such an index would make the device read another mesh's vertices or past the batch.
        batchVertices.resize(base);
        batchIndices.resize(indexBase);
        return false;
    }
    return true;
}

// An empty batch needs no test, because drawVertexData has already cut the vertices and indices to
// what one batch holds. The limits are inclusive: 65000 gathered vertices and 536 new ones still
// fit, while 600 new ones cause a flush first.
void BaseRender::makeRoom(size_t vertexCount, size_t indexCount) {
    if (batchVertices.empty() && batchIndices.empty()) {
        return;
    }
    if (batchVertices.size() + vertexCount <= kMaxBatchVertices &&
        batchIndices.size() + indexCount <= kMaxBatchIndices) {
        return;
    }
    flush();
    if (!batchVertices.empty() || !batchIndices.empty()) {
        log("drawVertexData: the batch could not be submitted and is full; dropping %zu vertices",
            batchVertices.size());
        clearBatch();
    }
}

void BaseRender::appendVertices(const VertexData& data, size_t vertexCount) {
    const bool recolor = color.value != 0xFFFFFFFFu;
    // Vertices of one mesh mostly share a colour: its product is worked out once.
    Color lastSource(0xFFFFFFFFu);
    // The remembered pair must match from the start, so the product of white is worked out before
    // the first vertex is looked at.
    Color lastProduct = recolor ? lastSource.multiply(color) : lastSource;
    const size_t first = batchVertices.size();
    batchVertices.resize(first + vertexCount);
    // Taken after the resize, which may move the storage.
    Vertex* out = batchVertices.data() + first;
    for (size_t i = 0; i < vertexCount; ++i) {
        // Works on a copy, so the mesh keeps its own positions and colours and can be drawn again
        // under another state.
        Vertex vertex = data.vertices[i];
        if (identity) {
            // unchanged
        } else if (translationOnly) {
            vertex.x += translation.x;
            vertex.y += translation.y;
            vertex.z += translation.z;
        } else {
            // The general path keeps x, y and z of the product and leaves out its w.
            const glm::vec4 p = transform * glm::vec4(vertex.x, vertex.y, vertex.z, 1.0f);
            vertex.x = p.x;
            vertex.y = p.y;
            vertex.z = p.z;
        }
        if (recolor) {
            if (vertex.color.value != lastSource.value) {
                lastSource = vertex.color;
                lastProduct = vertex.color.multiply(color);
            }
            vertex.color = lastProduct;
        }
        out[i] = vertex;
    }
}

void BaseRender::clearBatch() {
    batchVertices.clear();
    batchIndices.clear();
}

void BaseRender::setColor(const Color& newColor) {
    color = newColor;
}

void BaseRender::multiplyColor(const Color& factor) {
    color = color.multiply(factor);
}

void BaseRender::pushColor() {
    colorStack.push_back(color);
}

// One pop too many falls back to opaque white, which leaves vertex colours as they are.
void BaseRender::popColor() {
    if (colorStack.empty()) {
        color = Color(0xFFFFFFFF);
        return;
    }
    color = colorStack.back();
    colorStack.pop_back();
}

// Only stored: appendVertices does not apply it to the vertices.
void BaseRender::setProjection(const glm::mat4& matrix) {
    projection = matrix;
}

void BaseRender::setTransform(const glm::mat4& matrix) {
    transform = matrix;
    classifyTransform();
}

// Puts the matrix on the right, so it acts in the space the current transform has set up. The
// flags choose the path in appendVertices and must stay in step with the matrix.
void BaseRender::multiplyTransform(const glm::mat4& matrix) {
    const bool wasClassified = identity || translationOnly;
    if (isTranslationInPlane(matrix)) {
        // Most nodes only move: the product is the translation taken through the transform.
        const glm::vec4 moved = transform * glm::vec4(matrix[3][0], matrix[3][1], 0.0f, 1.0f);
        transform[3] = moved;
        if (wasClassified) {
            identity = identity && matrix[3][0] == 0.0f && matrix[3][1] == 0.0f;
            translationOnly = !identity;
            translation = glm::vec3(transform[3][0], transform[3][1], 0.0f);
        }
        return;
    }
    transform = transform * matrix;
    // A general transform stays general: its product is not worth examining again.
    if (wasClassified) {
        classifyTransform();
    }
}

// glm indexes by column and then row, so [3][0] and [3][1] are the x and y moves, the two elements
// left out of the test. A move in z fails it.
bool BaseRender::isTranslationInPlane(const glm::mat4& matrix) {
    // Exact comparisons on purpose, as in classifyTransform.
    return matrix[0][0] == 1.0f && matrix[0][1] == 0.0f && matrix[0][2] == 0.0f && matrix[0][3] == 0.0f &&
           matrix[1][0] == 0.0f && matrix[1][1] == 1.0f && matrix[1][2] == 0.0f && matrix[1][3] == 0.0f &&
           matrix[2][0] == 0.0f && matrix[2][1] == 0.0f && matrix[2][2] == 1.0f && matrix[2][3] == 0.0f &&
           matrix[3][2] == 0.0f && matrix[3][3] == 1.0f;
}

// Accepts a matrix that differs from identity at most in its x and y moves. Exact identity counts
// as a move by zero, which gives the same vertices, so the identity flag stays false here.
void BaseRender::classifyTransform() {
    identity = false;
    translationOnly = false;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            if (column == 3 && (row == 0 || row == 1)) {
                continue;
            }
            const float expected = column == row ? 1.0f : 0.0f;
            // Exact comparison on purpose; a NaN fails it and keeps the matrix general.
            if (!(transform[column][row] == expected)) {
                return;
            }
        }
    }
    translationOnly = true;
    translation = glm::vec3(transform[3][0], transform[3][1], 0.0f);
}

void BaseRender::pushTransform() {
    // The flags are saved with the matrix, so popTransform need not classify it again.
    transformStack.push_back(SavedTransform{transform, identity, translationOnly, translation});
}

void BaseRender::popTransform() {
    // An unmatched pop resets to identity. The old translation may stay, since appendVertices
    // tests identity first.
    if (transformStack.empty()) {
        transform = glm::mat4(1.0f);
        identity = true;
        translationOnly = false;
        return;
    }
    // A reference into the stack, so every field is copied out before pop_back ends the element.
    const SavedTransform& saved = transformStack.back();
    transform = saved.matrix;
    identity = saved.identity;
    translationOnly = saved.translationOnly;
    translation = saved.translation;
    transformStack.pop_back();
}

// Saves the clip without changing it; the inner clip starts with the setClip that follows.
void BaseRender::pushClip() {
    clipStack.push_back(SavedClip{clipEnabled, clipRect});
}

void BaseRender::popClip() {
    if (clipStack.empty()) {
        disableClip();
        return;
    }
    // A copy, unlike in popTransform, because the entry is popped before its values are used.
    const SavedClip saved = clipStack.back();
    clipStack.pop_back();
    // What was gathered inside the clip goes out under it, before the outer clip comes back.
    flush();
    // The saved state is restored before the back end applies it, so that setClip intersects the
    // saved rectangle with itself instead of with the inner clip.
    clipEnabled = saved.enabled;
    clipRect = saved.rect;
    if (saved.enabled) {
        setClip(saved.rect, true);
    } else {
        disableClip();
    }
}

// clipRectangleFor divides by the scale, so neither part of it may be zero.
void BaseRender::setInputMapping(const glm::vec2& offset, const glm::vec2& scale) {
    inputOffset = offset;
    inputScale = scale;
}

Rect BaseRender::clipRectangleFor(const Rect& rect, bool screenSpace) const {
    Rect result = rect;
    if (!screenSpace) {
        // With a transform that moves by (10, 20), a scale of 0.5 and an offset of (0, 30), the
        // rectangle at (5, 5) sized 100x50 lands at (30, 80) sized 200x100.
        const float x = transform[0][0] * rect.x + transform[1][0] * rect.y + transform[3][0];
        const float y = transform[0][1] * rect.x + transform[1][1] * rect.y + transform[3][1];
        result = Rect(x / inputScale.x + inputOffset.x, y / inputScale.y + inputOffset.y,
                      rect.width / inputScale.x, rect.height / inputScale.y);
    }
    // Screen-space rectangles skip the mapping but are still cut to the active clip, so a nested
    // clip cannot reach outside its parent.
    if (clipEnabled) {
        Rect nested;
        nested.intersect(result, clipRect);
        result = nested;
    }
    return result;
}

// Only records the state; pushClip saves it and clipRectangleFor cuts against it.
void BaseRender::setClipState(bool enabled, const Rect& rect) {
    clipEnabled = enabled;
    clipRect = rect;
}

} // namespace tarn
