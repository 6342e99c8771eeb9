#pragma once

#include "core/Color.h"
#include "render/Vertex.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarn {
class Texture;
}

namespace tarn::d3d {

// Everything a frame asks of the device, in order: the clear, the viewport, the scissor and each
// batch with its texture. The renderer records a frame whole and draws it at its end; a frame
// recorded exactly like the one presented last would put the same pixels on the screen, so it is
// not drawn again. Two records are equal only when every command, vertex and index is, and every
// texture is the same object in the same state of upload: a record holds its textures, so no other
// texture can take the address of one meanwhile.
class FrameRecord {
public:
    enum class Kind : std::uint8_t { Clear, Viewport, Scissor, NoScissor, Draw };

    struct Command {
        Kind kind = Kind::Clear;
        // Clear: the colour. Viewport: x, y, width, height. Scissor: left, top, right, bottom.
        std::uint32_t values[4] = {0, 0, 0, 0};
        // Draw: the texture (null draws untextured) and its device texture (null until uploaded), the
        // recorded vertices and indices it takes (its indices count from its first vertex), and
        // whether the texture holds glyph coverage only.
        const Texture* texture = nullptr;
        const void* deviceTexture = nullptr;
        std::uint32_t firstVertex = 0;
        std::uint32_t vertexCount = 0;
        std::uint32_t firstIndex = 0;
        std::uint32_t indexCount = 0;
        bool coverage = false;
        // Draw: the texture has no pixel that is not opaque.
        bool opaqueTexture = false;

        bool operator==(const Command& other) const;
    };

    // Empties the record for a new frame drawn through that projection. After a frame far larger than
    // the one it held last (a long list shown once), the record lets that frame's memory go.
    void begin(const glm::mat4& projection);
    // The memory the record keeps for its commands, vertices and indices.
    std::size_t heldBytes() const;
    void clear(Color color);
    void viewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    void scissor(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void noScissor();
    // Appends one batch drawn with that texture.
    void draw(const std::shared_ptr<Texture>& texture, const void* deviceTexture, bool coverage,
              bool opaqueTexture, const std::vector<Vertex>& vertices,
              const std::vector<std::uint16_t>& indices);

    bool operator==(const FrameRecord& other) const;
    bool operator!=(const FrameRecord& other) const { return !(*this == other); }

    // Where the frame's last opaque picture covering the whole viewport starts (a quad of opaque
    // vertices with an opaque texture, or none, drawn without a scissor): what is drawn before it
    // cannot show. Command index and the quad's first index within the command; none when the
    // frame has no such picture.
    struct Cover {
        bool found = false;
        std::size_t command = 0;
        std::uint32_t index = 0;
    };
    Cover findCover() const;

    // The order the device draws the frame in, with fewer draw calls than batches recorded. A batch
    // whose pixels lie wholly outside its viewport or scissor is left out (it draws nothing), and a
    // batch joins an earlier one of the same texture, glyph coverage and scissor when nothing drawn
    // between them touches its pixels (bounding rectangles on the back buffer, a pixel wider on each
    // side): pictures that do not overlap can be drawn in either order, so the picture is the same.
    // What the cover hides is left out and the cover's quad is a step of its own, drawn without
    // blending. A step holds at most the vertices and indices of one full batch.
    struct Piece {
        // The recorded draw command, and the part of its indices [first, first + count) drawn.
        std::size_t command = 0;
        std::uint32_t firstIndex = 0;
        std::uint32_t indexCount = 0;
        // The next piece of the same step, or kEnd.
        std::size_t next = 0;
        // On the back buffer (inside the scissor): left, top, right, bottom.
        float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };
    struct Step {
        // Clear or Viewport: that command; Draw: the pieces from firstPiece on, with the texture,
        // coverage and scissor of the first.
        Kind kind = Kind::Draw;
        std::size_t command = 0;
        bool scissor = false;
        std::uint32_t scissorRect[4] = {0, 0, 0, 0};
        bool blend = true;
        std::size_t firstPiece = 0;
        std::size_t lastPiece = 0;
        std::uint32_t vertexCount = 0;
        std::uint32_t indexCount = 0;
        // Every piece's box together.
        float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };
    struct Plan {
        std::vector<Step> steps;
        std::vector<Piece> pieces;
    };
    static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
    // Fills the plan (its vectors keep their memory from frame to frame) for a step to hold at most
    // that many vertices and indices.
    void plan(Plan& out, std::uint32_t mostVertices, std::uint32_t mostIndices) const;

    const glm::mat4& getProjection() const { return projection; }
    const std::vector<Command>& getCommands() const { return commands; }
    const std::vector<Vertex>& getVertices() const { return vertices; }
    const std::vector<std::uint16_t>& getIndices() const { return indices; }

private:
    bool coversViewport(const Command& command, std::uint32_t index) const;
    // The piece's rectangle on the back buffer through that viewport and scissor; false when it
    // touches no pixel there.
    bool placePiece(Piece& piece, const std::uint32_t* viewport, const std::uint32_t* scissor) const;

    glm::mat4 projection{1.0f};
    std::vector<Command> commands;
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    std::vector<std::shared_ptr<Texture>> textures;
};

} // namespace tarn::d3d
