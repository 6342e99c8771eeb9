#pragma once

#include "render/VertexData.h"

#include <memory>
#include <vector>

namespace tarn {

class Texture;

// A text's draw list: one mesh per run of glyphs on the same texture, so each run costs one bind.
class DrawData {
public:
    struct Batch {
        std::shared_ptr<Texture> texture;
        VertexData mesh;
    };

    // Merges into the last batch when it has the same texture object, else starts a batch.
    void add(const std::shared_ptr<Texture>& texture, const VertexData& data);
    // Copies of the other list's batches, unmerged.
    void append(const DrawData& other);
    // Binds and draws every batch through the current renderer.
    void draw() const;

    std::vector<Batch> batches;
};

} // namespace tarn
