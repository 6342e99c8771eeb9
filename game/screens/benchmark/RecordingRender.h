/*
 * Counts draws, state changes and submitted batches on top of the headless renderer. The overrides
 * other than submit() store a reason in a shared field before they call the base, and a submit()
 * that runs within that call is counted under that reason. Counting begins with startRecording()
 * and lasts until the caller clears the public flag; the figures stay readable afterwards.
 */
#pragma once

#include "render/HeadlessRender.h"
#include "render/VertexData.h"

#include <map>
#include <memory>
#include <string>

namespace screens_benchmark {

// The headless back end that also counts, while recording, the changes of the draw state (bound
// texture, clip) between consecutive draws with geometry, and what made each batch go out.
class RecordingRender : public tarn::HeadlessRender {
public:
    bool recording = false;
    unsigned stateChanges = 0;
    unsigned draws = 0;
    std::map<std::string, unsigned> batchEnds;

    void startRecording() {
        recording = true;
        stateChanges = 0;
        draws = 0;
        batchEnds.clear();
        // With no previous state the first draw counts as a change: three draws alike give draws 3
        // and stateChanges 1.
        hasLast = false;
    }

    void drawVertexData(const tarn::VertexData& data) override {
        if (recording && !data.indices.empty()) {
            ++draws;
            const State now{getBoundTexture().get(), isClipEnabled(), getClipRect()};
            if (!hasLast || !(now == last)) {
                ++stateChanges;
            }
            last = now;
            hasLast = true;
        }
        // Put back afterwards instead of reset to "other", so a draw made from within another call
        // leaves that call's reason in place.
        const char* before = cause;
        cause = "batch full";
        HeadlessRender::drawVertexData(data);
        cause = before;
    }
    void bindTexture(const std::shared_ptr<tarn::Texture>& texture) override {
        cause = "texture bound";
        HeadlessRender::bindTexture(texture);
        cause = "other";
    }
    void unbindTexture() override {
        cause = "texture unbound";
        HeadlessRender::unbindTexture();
        cause = "other";
    }
    void setClip(const tarn::Rect& rect, bool screenSpace) override {
        cause = "clip set";
        HeadlessRender::setClip(rect, screenSpace);
        cause = "other";
    }
    void disableClip() override {
        cause = "clip disabled";
        HeadlessRender::disableClip();
        cause = "other";
    }
    void endFrame() override {
        cause = "end of frame";
        HeadlessRender::endFrame();
        cause = "other";
    }

protected:
    void submit() override {
        if (recording) {
            ++batchEnds[cause];
        }
    }

private:
    struct State {
        // Held for comparison only and never dereferenced; it does not keep the texture alive.
        const tarn::Texture* texture;
        bool clip;
        tarn::Rect rect;
        // With clipping off on both sides the rectangles are ignored, so a leftover one makes no
        // difference.
        bool operator==(const State& other) const {
            return texture == other.texture && clip == other.clip &&
                   (!clip || (rect.x == other.rect.x && rect.y == other.rect.y &&
                              rect.width == other.rect.width && rect.height == other.rect.height));
        }
    };
    State last{nullptr, false, tarn::Rect()};
    bool hasLast = false;
    const char* cause = "other";
};
} // namespace screens_benchmark
