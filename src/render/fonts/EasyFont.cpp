#include "render/fonts/EasyFont.h"

#include "render/BaseRender.h"
#include "render/DrawData.h"
#include "render/VertexData.h"

#include <cmath>
#include <cstring>

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#pragma clang diagnostic ignored "-Wmissing-field-initializers"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_easy_font.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tarn {

namespace {

// stb_easy_font writes at most this many bytes of quads (64 bytes each) per call. One buffer for
// drawing and one for draw data, shared by every instance for the whole process.
constexpr int kVertexBufferSize = 99999;
char drawBuffer[kVertexBufferSize];
char dataBuffer[kVertexBufferSize];

// One vertex as stb_easy_font writes it.
struct EasyVertex {
    float x;
    float y;
    float z;
    unsigned char color[4];
};
static_assert(sizeof(EasyVertex) == 16, "stb_easy_font writes 16-byte vertices");

// stb_easy_font's character table covers only the printable bytes 32 to 126 and indexes it with
// the byte unchecked; every other byte but the line break (a NUL would also end its text early) is
// shown as a question mark instead.
std::string printable(const std::string& text) {
    std::string result = text;
    for (char& byte : result) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte != '\n' && (code < 32 || code > 126)) {
            byte = '?';
        }
    }
    return result;
}

// Prints the text into the buffer; the number of quads written.
int printQuads(const glm::vec3& position, std::string& text, char* buffer) {
    stb_easy_font_spacing(0.0f);
    const float top = position.y - 0.75f * static_cast<float>(stb_easy_font_height(text.data()));
    return stb_easy_font_print(position.x, top, text.data(), nullptr, buffer, kVertexBufferSize);
}

VertexData quadAt(const char* buffer, int quad) {
    VertexData data;
    data.vertices.resize(4);
    for (int corner = 0; corner < 4; ++corner) {
        EasyVertex written;
        std::memcpy(&written, buffer + (quad * 4 + corner) * sizeof(EasyVertex), sizeof(EasyVertex));
        Vertex& vertex = data.vertices[static_cast<size_t>(corner)];
        vertex.x = written.x;
        vertex.y = written.y;
        vertex.z = written.z;
        vertex.color = Color(0xFFFFFFFFu);
    }
    data.indices = {0, 1, 3, 3, 1, 2};
    return data;
}

} // namespace

void EasyFont::uploadTextures() {}

void EasyFont::drawWithSpacing(const glm::vec3& position, const std::string& text, float) {
    Render* render = BaseRender::current();
    if (render == nullptr) {
        return;
    }
    std::string shown = printable(text);
    const int quads = printQuads(position, shown, drawBuffer);
    render->unbindTexture();
    for (int quad = 0; quad < quads; ++quad) {
        render->drawVertexData(quadAt(drawBuffer, quad));
    }
}

std::shared_ptr<DrawData> EasyFont::makeDrawData(const glm::vec3& position, const std::string& text, float) {
    auto drawData = std::make_shared<DrawData>();
    std::string shown = printable(text);
    const int quads = printQuads(position, shown, dataBuffer);
    for (int quad = 0; quad < quads; ++quad) {
        drawData->add(nullptr, quadAt(dataBuffer, quad));
    }
    return drawData;
}

glm::vec2 EasyFont::measureText(const std::string& text) {
    std::string shown = printable(text);
    stb_easy_font_spacing(0.0f);
    return glm::vec2(static_cast<float>(stb_easy_font_width(shown.data())),
                     static_cast<float>(stb_easy_font_height(shown.data())));
}

std::string EasyFont::filterText(const std::string& text) {
    return text;
}

float EasyFont::lineHeight() {
    return 12.0f;
}

float EasyFont::base() {
    return 12.0f;
}

} // namespace tarn
