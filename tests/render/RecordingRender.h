#pragma once

#include "render/HeadlessRender.h"

#include <memory>
#include <vector>

namespace tarn_test {

// A headless back end that keeps a copy of every batch it is asked to draw in the current frame. The
// last frame's batches go when the next frame begins: a test that runs a screen for many frames would
// otherwise hold a copy of everything it ever drew. Their storage is kept for the next frame's copies,
// so that a screen run for many frames does not allocate (and, under the address sanitizer's
// quarantine, touch fresh memory for) every batch of every frame.
class RecordingRender : public tarn::HeadlessRender {
public:
    struct Batch {
        std::shared_ptr<tarn::Texture> texture;
        bool clipEnabled;
        tarn::Rect clip;
        std::vector<tarn::Vertex> vertices;
        std::vector<uint16_t> indices;
    };

    std::vector<Batch> batches;

    void beginFrame() override {
        // The first batch of the last frame is taken first again: a screen drawn the same way from
        // frame to frame finds storage of the right size for each of its batches.
        for (auto batch = batches.rbegin(); batch != batches.rend(); ++batch) {
            batch->texture.reset();
            spare.push_back(std::move(*batch));
        }
        batches.clear();
        tarn::HeadlessRender::beginFrame();
    }

protected:
    void submit() override {
        if (spare.empty()) {
            batches.emplace_back();
        } else {
            batches.push_back(std::move(spare.back()));
            spare.pop_back();
        }
        Batch& batch = batches.back();
        batch.texture = getBoundTexture();
        batch.clipEnabled = isClipEnabled();
        batch.clip = getClipRect();
        batch.vertices.assign(getBatchVertices().begin(), getBatchVertices().end());
        batch.indices.assign(getBatchIndices().begin(), getBatchIndices().end());
    }

private:
    std::vector<Batch> spare;
};

} // namespace tarn_test
