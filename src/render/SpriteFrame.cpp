#include "render/SpriteFrame.h"

#include "core/Log.h"
#include "core/StringUtils.h"
#include "render/BaseRender.h"
#include "render/Texture.h"
#include "render/VertexData.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace tarn {

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// Texture coordinates of a quad's corners: left, top, right, bottom.
struct QuadUV {
    float left;
    float top;
    float right;
    float bottom;
};

// The standard quad: top-left, top-right, bottom-right, bottom-left; two triangles.
void setQuad(VertexData& mesh, float left, float top, float right, float bottom, const QuadUV& uv,
             Color color) {
    mesh.vertices = {
        {left, top, 0.0f, color, uv.left, uv.top},
        {right, top, 0.0f, color, uv.right, uv.top},
        {right, bottom, 0.0f, color, uv.right, uv.bottom},
        {left, bottom, 0.0f, color, uv.left, uv.bottom},
    };
    mesh.indices = {0, 1, 3, 3, 1, 2};
}

const char* spriteName(const tinyxml2::XMLElement* sprite) {
    const char* name = sprite->Attribute("n");
    return name ? name : "(unnamed)";
}

// A numeric attribute; one that is missing gives the fallback, one that is no finite number gives 0.
float readNumber(const tinyxml2::XMLElement* sprite, const char* attribute, float fallback) {
    const char* text = sprite->Attribute(attribute);
    if (text == nullptr) {
        return fallback;
    }
    float value = 0.0f;
    if (sprite->QueryFloatAttribute(attribute, &value) != tinyxml2::XML_SUCCESS || !std::isfinite(value)) {
        log("Atlas sprite %s: \"%s\" is not a number: %s", spriteName(sprite), attribute, text);
        return 0.0f;
    }
    return value;
}

// The whole text must be the number, apart from white space around it.
bool onlySpaceAfter(const char* end) {
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') {
        ++end;
    }
    return *end == '\0';
}

bool parseFloat(const std::string& text, float& value) {
    errno = 0;
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return end != text.c_str() && errno == 0 && onlySpaceAfter(end) && std::isfinite(value);
}

bool parseIndex(const std::string& text, long& value) {
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && errno == 0 && onlySpaceAfter(end);
}

// The numbers of a polygon child, separated by single spaces; an element without text is empty.
template <typename Number, typename Parse>
bool readList(const tinyxml2::XMLElement* element, std::vector<Number>& numbers, Parse parse) {
    const char* text = element->GetText();
    if (text == nullptr) {
        return true;
    }
    for (const std::string& piece : split(text)) {
        // Extra spaces between numbers (or line breaks kept around them) are no numbers of their own.
        if (piece.find_first_not_of(" \t\r\n") == std::string::npos) {
            continue;
        }
        Number value{};
        if (!parse(piece, value)) {
            return false;
        }
        numbers.push_back(value);
    }
    return true;
}

// Reads the polygon of a sprite into the mesh; false (with a log line) when its lists are unusable.
bool readPolygon(const tinyxml2::XMLElement* sprite, float scale, const glm::vec2& textureSize,
                 VertexData& mesh) {
    const tinyxml2::XMLElement* verticesElement = sprite->FirstChildElement("vertices");
    const tinyxml2::XMLElement* uvElement = sprite->FirstChildElement("verticesUV");
    const tinyxml2::XMLElement* trianglesElement = sprite->FirstChildElement("triangles");
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<long> triangles;
    const char* problem = nullptr;
    if (!readList(verticesElement, positions, parseFloat) || !readList(uvElement, uvs, parseFloat) ||
        !readList(trianglesElement, triangles, parseIndex)) {
        problem = "a list holds something that is not a number";
    } else if (positions.size() % 2 != 0 || uvs.size() % 2 != 0) {
        problem = "a list of pairs has an odd length";
    } else if (uvs.size() < positions.size()) {
        problem = "fewer texture coordinates than positions";
    } else if (positions.size() / 2 > BaseRender::kMaxBatchVertices) {
        problem = "more vertices than 16-bit indices address";
    } else if (triangles.size() % 3 != 0) {
        problem = "the triangle list is not a multiple of three";
    } else {
        const long vertexCount = static_cast<long>(positions.size() / 2);
        for (long index : triangles) {
            if (index < 0 || index >= vertexCount) {
                problem = "a triangle index is out of range";
                break;
            }
        }
    }
    if (problem != nullptr) {
        log("Atlas sprite %s: bad polygon (%s); using its rectangle", spriteName(sprite), problem);
        return false;
    }
    const Color white(kOpaqueWhite);
    mesh.vertices.clear();
    mesh.indices.clear();
    for (size_t i = 0; i + 1 < positions.size(); i += 2) {
        const float u = textureSize.x > 0.0f ? uvs[i] / textureSize.x : 0.0f;
        const float v = textureSize.y > 0.0f ? uvs[i + 1] / textureSize.y : 0.0f;
        mesh.vertices.push_back(Vertex{positions[i] * scale, positions[i + 1] * scale, 0.0f, white, u, v});
    }
    for (long index : triangles) {
        mesh.indices.push_back(static_cast<uint16_t>(index));
    }
    return true;
}

// The empty mesh of every frame made empty: nothing changes a shared mesh (changeMesh copies it first).
// Never destroyed, so that frames held by other statics may still point at it at exit.
const std::shared_ptr<VertexData>& emptyMesh() {
    static const auto* mesh = new std::shared_ptr<VertexData>(std::make_shared<VertexData>());
    return *mesh;
}

// Meshes resized by SpriteFrame::resized, keyed by the mesh they were made from (held weakly: a new
// mesh at a freed one's address is no match) and the size.
class ResizedMeshes {
public:
    static ResizedMeshes& instance() {
        // Never destroyed: frames that outlive it may still share its meshes.
        static auto* meshes = new ResizedMeshes();
        return *meshes;
    }

    std::shared_ptr<VertexData> find(const std::shared_ptr<VertexData>& source, const glm::vec2& size) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Entry& entry : entries) {
            if (entry.size == size && !entry.source.owner_before(source) &&
                !source.owner_before(entry.source) && !entry.source.expired()) {
                return entry.mesh;
            }
        }
        return nullptr;
    }

    // False where the list is full of meshes still shown: the caller keeps its mesh to itself.
    bool add(const std::shared_ptr<VertexData>& source, const glm::vec2& size,
             const std::shared_ptr<VertexData>& mesh) {
        std::lock_guard<std::mutex> lock(mutex);
        if (entries.size() >= kMostMeshes) {
            // Those nothing shows any more, or whose source is gone, make room.
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [](const Entry& entry) {
                                             return entry.mesh.use_count() == 1 || entry.source.expired();
                                         }),
                          entries.end());
            if (entries.size() >= kMostMeshes) {
                return false;
            }
        }
        entries.push_back(Entry{source, size, mesh});
        return true;
    }

private:
    // A few hundred quads at most: the game's images come in a few dozen sizes.
    static constexpr std::size_t kMostMeshes = 256;

    struct Entry {
        std::weak_ptr<VertexData> source;
        glm::vec2 size;
        std::shared_ptr<VertexData> mesh;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
};

} // namespace

SpriteFrame::SpriteFrame() : mesh(emptyMesh()) {}

SpriteFrame::SpriteFrame(const std::shared_ptr<Texture>& texture)
    : size(texture ? texture->getSize() : glm::vec2(0.0f)), texture(texture),
      mesh(std::make_shared<VertexData>()) {
    setQuad(*mesh, 0.0f, 0.0f, size.x, size.y, QuadUV{0.0f, 0.0f, 1.0f, 1.0f}, Color(kOpaqueWhite));
}

SpriteFrame::SpriteFrame(const glm::vec2& size, const Color& color)
    : size(size), mesh(std::make_shared<VertexData>()) {
    setQuad(*mesh, 0.0f, 0.0f, size.x, size.y, QuadUV{0.0f, 0.0f, 1.0f, 1.0f}, color);
}

SpriteFrame::SpriteFrame(const std::shared_ptr<Texture>& texture, std::vector<Vertex> vertices,
                         std::vector<uint16_t> indices)
    : size(texture ? texture->getSize() : glm::vec2(0.0f)), texture(texture),
      mesh(std::make_shared<VertexData>()) {
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
}

SpriteFrame::SpriteFrame(const std::shared_ptr<Texture>& texture, const tinyxml2::XMLElement* sprite,
                         float scale)
    : texture(texture), mesh(std::make_shared<VertexData>()) {
    const glm::vec2 textureSize = texture ? texture->getSize() : glm::vec2(0.0f);
    const float x = readNumber(sprite, "x", 0.0f);
    const float y = readNumber(sprite, "y", 0.0f);
    const float w = readNumber(sprite, "w", 0.0f);
    const float h = readNumber(sprite, "h", 0.0f);
    const float offsetX = readNumber(sprite, "oX", 0.0f);
    const float offsetY = readNumber(sprite, "oY", 0.0f);
    const float fullWidth = readNumber(sprite, "oW", w);
    const float fullHeight = readNumber(sprite, "oH", h);
    size = glm::vec2(fullWidth * scale, fullHeight * scale);

    const bool hasPolygon = sprite->FirstChildElement("vertices") &&
                            sprite->FirstChildElement("verticesUV") && sprite->FirstChildElement("triangles");
    if (hasPolygon && readPolygon(sprite, scale, textureSize, *mesh)) {
        return;
    }
    // A missing atlas image has no size to divide by; its sprites keep their places untextured.
    // Each edge is divided on its own (not origin plus size), so that neighbouring sprites share
    // exactly the same coordinate along their common edge.
    QuadUV uv{0.0f, 0.0f, 0.0f, 0.0f};
    if (textureSize.x > 0.0f && textureSize.y > 0.0f) {
        uv = QuadUV{x / textureSize.x, y / textureSize.y, (x + w) / textureSize.x, (y + h) / textureSize.y};
    }
    setQuad(*mesh, offsetX * scale, offsetY * scale, (offsetX + w) * scale, (offsetY + h) * scale, uv,
            Color(kOpaqueWhite));
}

// Shares the mesh until either frame changes it: copies made on every move and kept as they are (the
// cache's frames in each animation) cost no geometry. A mesh the other frame changes in place is its
// alone, so the copy gets one of its own.
SpriteFrame::SpriteFrame(const SpriteFrame& other)
    : size(other.size), texture(other.texture),
      mesh(other.meshIsOwn ? std::make_shared<VertexData>(*other.mesh) : other.mesh),
      meshIsOwn(other.meshIsOwn) {}

// The moved-from frame keeps the empty mesh, so that it still has one as promised.
SpriteFrame::SpriteFrame(SpriteFrame&& other) noexcept
    : size(other.size), texture(std::move(other.texture)), mesh(std::move(other.mesh)),
      meshIsOwn(other.meshIsOwn) {
    other.mesh = emptyMesh();
    other.meshIsOwn = false;
}

VertexData& SpriteFrame::changeMesh() {
    if (!meshIsOwn) {
        mesh = std::make_shared<VertexData>(*mesh);
        meshIsOwn = true;
    }
    return *mesh;
}

SpriteFrame& SpriteFrame::operator=(const SpriteFrame& other) {
    if (this != &other) {
        size = other.size;
        texture = other.texture;
        if (meshIsOwn) {
            // An image or animation copies its source frame into its own at every resize: a mesh of
            // its own takes the copy in place, keeping its storage, instead of being allocated anew.
            *mesh = *other.mesh;
        } else if (other.meshIsOwn) {
            mesh = std::make_shared<VertexData>(*other.mesh);
            meshIsOwn = true;
        } else {
            mesh = other.mesh;
        }
    }
    return *this;
}

SpriteFrame& SpriteFrame::operator=(SpriteFrame&& other) noexcept {
    if (this != &other) {
        size = other.size;
        texture = std::move(other.texture);
        // The moved-from frame keeps a mesh, its own only where this one's was.
        std::swap(mesh, other.mesh);
        std::swap(meshIsOwn, other.meshIsOwn);
    }
    return *this;
}

void SpriteFrame::setSize(const glm::vec2& newSize) {
    const float scaleX = size.x != 0.0f ? newSize.x / size.x : 1.0f;
    const float scaleY = size.y != 0.0f ? newSize.y / size.y : 1.0f;
    if (scaleX != 1.0f || scaleY != 1.0f) {
        for (Vertex& vertex : changeMesh().vertices) {
            vertex.x *= scaleX;
            vertex.y *= scaleY;
        }
    }
    size = newSize;
}

SpriteFrame SpriteFrame::resized(const SpriteFrame& source, const glm::vec2& newSize) {
    SpriteFrame result;
    if (result.takeResizedMesh(source, newSize)) {
        return result;
    }
    result = source;
    result.setSize(newSize);
    // A source that changes its mesh in place cannot key it: the key would come to name another
    // picture.
    if (newSize != source.size && !source.mesh->vertices.empty() && !source.meshIsOwn &&
        ResizedMeshes::instance().add(source.mesh, newSize, result.mesh)) {
        result.meshIsOwn = false;
    }
    return result;
}

void SpriteFrame::resizeFrom(const SpriteFrame& source, const glm::vec2& newSize) {
    if (!takeResizedMesh(source, newSize)) {
        *this = source;
        setSize(newSize);
    }
}

bool SpriteFrame::takeResizedMesh(const SpriteFrame& source, const glm::vec2& newSize) {
    if (newSize == source.size || source.mesh->vertices.empty() || source.meshIsOwn) {
        return false;
    }
    std::shared_ptr<VertexData> shared = ResizedMeshes::instance().find(source.mesh, newSize);
    if (!shared) {
        return false;
    }
    size = newSize;
    texture = source.texture;
    mesh = std::move(shared);
    meshIsOwn = false;
    return true;
}

SpriteFrame SpriteFrame::flipped(const SpriteFrame& source, bool flipX, bool flipY) {
    SpriteFrame result(source);
    std::vector<Vertex>& vertices = result.changeMesh().vertices;
    if (vertices.empty()) {
        return result;
    }
    float minX = vertices[0].x;
    float maxX = vertices[0].x;
    float minY = vertices[0].y;
    float maxY = vertices[0].y;
    for (const Vertex& vertex : vertices) {
        minX = std::min(minX, vertex.x);
        maxX = std::max(maxX, vertex.x);
        minY = std::min(minY, vertex.y);
        maxY = std::max(maxY, vertex.y);
    }
    const float centreX = (minX + maxX) * 0.5f;
    const float centreY = (minY + maxY) * 0.5f;
    for (Vertex& vertex : vertices) {
        if (flipY) {
            vertex.y = centreY - (vertex.y - centreY);
        }
        if (flipX) {
            vertex.x = centreX - (vertex.x - centreX);
        }
    }
    return result;
}

Rect SpriteFrame::getUVBounds() const {
    if (mesh->vertices.empty()) {
        return Rect();
    }
    Rect bounds(mesh->vertices[0].u, mesh->vertices[0].v, 0.0f, 0.0f);
    for (const Vertex& vertex : mesh->vertices) {
        bounds.extend(glm::vec2(vertex.u, vertex.v));
    }
    return bounds;
}

void SpriteFrame::uploadTexture() {
    if (texture) {
        texture->upload();
    }
}

void SpriteFrame::draw() const {
    Render* render = BaseRender::current();
    if (render == nullptr) {
        return;
    }
    render->bindTexture(texture);
    render->draw(mesh);
}

} // namespace tarn
