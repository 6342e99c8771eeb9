#pragma once

#include "render/VertexData.h"

#include <memory>
#include <vector>

namespace tarn {

class Texture;

// A text's draw list: one mesh per run of glyphs on the same texture, so each run costs one bind. A
// list that is cleared and filled again reuses the storage of its earlier meshes.
class DrawData {
public:
    struct Batch {
        std::shared_ptr<Texture> texture;
        VertexData mesh;
    };

    // Merges into the last batch when it has the same texture object, else starts a batch.
    void add(const std::shared_ptr<Texture>& texture, const VertexData& data);
    // The mesh that geometry of this texture is appended to: the last batch's when it has the same
    // texture object, else a new batch's (empty).
    VertexData& meshFor(const std::shared_ptr<Texture>& texture);
    // Copies of the other list's batches, unmerged.
    void append(const DrawData& other);
    // Empties the list; the emptied meshes keep their storage for the batches added next.
    void clear();
    // Binds and draws every batch through the current renderer.
    void draw() const;

    std::vector<Batch> batches;

private:
    // Meshes of cleared batches, empty, kept for their storage.
    std::vector<VertexData> spare;
};

} // namespace tarn
