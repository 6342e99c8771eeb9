#pragma once

#include "render/fonts/Font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct stbtt_fontinfo;

namespace tarn {

class Bitmap;
class ByteBuffer;
class Texture;

// A TrueType font rasterised at one pixel size: the code points 0 to 255 packed into one
// 1024 x 1024 A8 coverage atlas, with every kerning amount among them from the font's "kern" table,
// all worked out at construction. The pen's y is the baseline; glyph offsets count from it. The atlas
// carries coverage only, so text takes the renderer's current colour.
class TTFFont : public Font {
public:
    static constexpr int kAtlasSize = 1024;
    static constexpr uint32_t kCodePoints = 256;
    // The largest pixel size built: a glyph of the atlas's size. A size above it, below 0 or no
    // number at all is brought to the nearest end (NaN to 0) with a log line, since the rasteriser
    // turns it into integers that would overflow.
    static constexpr float kLargestSize = static_cast<float>(kAtlasSize);

    // A missing or empty file, or one that cannot be read as a TrueType font (logged, naming the
    // file), gives an empty font: it draws nothing, measures (0, 0) and filters every character away.
    // A file that is there but cannot be read is also recorded in UnreadableFiles.
    TTFFont(const std::string& path, float size);
    // The same for building several sizes of one file from one read: given the file's bytes, the
    // font is made from them and the file is not read again; given none, the bytes of a file that
    // was read whole are left there.
    TTFFont(const std::string& path, float size, std::shared_ptr<const ByteBuffer>& file);

    // Makes the atlas texture through the resource cache's renderer and uploads it, once.
    void uploadTextures() override;
    void drawWithSpacing(const glm::vec3& position, const std::string& text, float spacing) override;
    std::shared_ptr<DrawData> makeDrawData(const glm::vec3& position, const std::string& text,
                                           float spacing) override;
    void appendDrawData(DrawData& data, const glm::vec3& position, const std::string& text,
                        float spacing) override;
    glm::vec2 measureText(const std::string& text) override;
    std::string filterText(const std::string& text) override;
    float lineHeight() override { return lineHeightValue; }
    float base() override { return baseValue; }

    // For the glyph walk: none outside 0 to 255 and in an empty font.
    const Glyph* glyph(uint32_t code) const;
    // Every pair among 0 to 255 has an amount (most of them 0) unless the font is empty.
    bool kerning(uint32_t first, uint32_t second, float& amount) const;

    bool isEmpty() const { return glyphs.empty(); }
    // Held from construction until uploadTextures.
    const std::shared_ptr<Bitmap>& getAtlas() const { return atlas; }
    const std::shared_ptr<Texture>& getTexture() const { return texture; }

private:
    void build(const std::string& path, float size, std::shared_ptr<const ByteBuffer>& bytes);
    void readKerning(const stbtt_fontinfo& info);

    float lineHeightValue = 0.0f;
    float baseValue = 0.0f;
    // Indexed by code point: all 256 or none.
    std::vector<Glyph> glyphs;
    // The pairs among 0 to 255 whose amount is not 0, sorted by first * 256 + second, with the amount
    // in font units: a pair's amount in pixels is its units times kerningScale.
    struct KerningPair {
        uint16_t pair;
        int16_t units;
    };
    std::vector<KerningPair> kerningPairs;
    float kerningScale = 0.0f;
    std::shared_ptr<Bitmap> atlas;
    std::shared_ptr<Texture> texture;
};

} // namespace tarn
