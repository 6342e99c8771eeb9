#pragma once

#include "render/HeadlessRender.h"

#include <memory>
#include <vector>

namespace tarn_test {

// A headless back end that keeps a copy of every batch it is asked to draw in the current frame. The
// last frame's batches go when the next frame begins: a test that runs a screen for many frames would
// otherwise hold a copy of everything it ever drew.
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
        batches.clear();
        tarn::HeadlessRender::beginFrame();
    }

protected:
    void submit() override {
        batches.push_back(
            Batch{getBoundTexture(), isClipEnabled(), getClipRect(), getBatchVertices(), getBatchIndices()});
    }
};

} // namespace tarn_test
