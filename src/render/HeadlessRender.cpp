/*
 * Follows a device's steps without having one: flush copies the gathered geometry into the
 * renderer's own buffers, counts it and empties the batch. Texture and clip changes flush first,
 * so that geometry is submitted under the state it was added with. endFrame flushes what remains,
 * which makes the count complete only after it.
 */
#include "render/HeadlessRender.h"

#include "render/Bitmap.h"

namespace tarn {

void HeadlessTexture::upload() {
    // Without a bitmap the texture stays not uploaded, so a later call can still take the size.
    if (uploaded || !bitmap) {
        return;
    }
    width = static_cast<uint32_t>(bitmap->width);
    height = static_cast<uint32_t>(bitmap->height);
    uploaded = true;
}

HeadlessRender::~HeadlessRender() {
    withdraw();
}

void HeadlessRender::beginFrame() {
    drawCalls = 0;
}

void HeadlessRender::endFrame() {
    flush();
}

std::shared_ptr<Texture> HeadlessRender::createTexture() {
    return std::make_shared<HeadlessTexture>();
}

void HeadlessRender::bindTexture(const std::shared_ptr<Texture>& texture) {
    if (texture != boundTexture) {
        flush();
        boundTexture = texture;
    }
}

void HeadlessRender::unbindTexture() {
    if (boundTexture) {
        flush();
        boundTexture.reset();
    }
}

void HeadlessRender::setClip(const Rect& rect, bool screenSpace) {
    flush();
    setClipState(true, clipRectangleFor(rect, screenSpace));
}

void HeadlessRender::disableClip() {
    flush();
    setClipState(false, getClipRect());
}

void HeadlessRender::flush() {
    // No indices means no triangles, but the batch is still cleared in case it holds vertices.
    if (batchIndices.empty()) {
        clearBatch();
        return;
    }
    deviceVertices.assign(batchVertices.begin(), batchVertices.end());
    deviceIndices.assign(batchIndices.begin(), batchIndices.end());
    ++drawCalls;
    submit();
    clearBatch();
}

} // namespace tarn
