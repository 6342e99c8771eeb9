#pragma once

#include "scene/DataSourceListener.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

class DrawData;
class Font;

// A string shown in a font: labels, counters bound to data sources (through a template such as
// "Score: {{text}}" or "{{time}}"), button captions. On stage it measures its text, wraps it to the
// node's width when the node has a fixed size or fills its parent, aligns it, and may size and place
// itself by the parent-layout flags. Its geometry is built once through the font and reused every
// frame until the text, the font or the outcome of the layout changes; it is then built again into
// the same storage. A bound value that shows as the text already shown changes nothing.
class Text : public virtual Node, public virtual DataSourceListener {
public:
    enum Align : int32_t { LEFT = 0, RIGHT = 1, CENTER = 2, WIDTH = 3 };

    Text() = default;

    // Drops the geometry; lays out at once on stage, otherwise at the next stage entry.
    void setText(const std::string& newText);
    // Takes effect at the next layout.
    void setAlign(Align newAlign) { align = newAlign; }
    // The font in which later layouts measure; the geometry is built again with it.
    void setFont(std::shared_ptr<Font> newFont);
    // The format of values from the data source; {{text}} and {{time}} are replaced.
    void setTemplate(const std::string& newTemplate) { textTemplate = newTemplate; }
    // The format for a value of exactly 1, so that a count reads "1 crate" beside "2 crates"; empty:
    // the template serves every value.
    void setSingularTemplate(const std::string& newTemplate) { singularTemplate = newTemplate; }

    const std::shared_ptr<Font>& getFont() const { return font; }
    const std::string& getText() const { return text; }
    // The text as laid out: with the line breaks of the last wrap.
    const std::string& getDisplayText() const { return displayText; }
    bool isWrapped() const { return wrapped; }
    const std::vector<std::string>& getLines() const { return lines; }
    Align getAlign() const { return align; }
    // Where unwrapped text is drawn, in node coordinates.
    const glm::vec3& getOffset() const { return offset; }
    // The size the font measured for the text at the last layout.
    const glm::vec2& getTextSize() const { return textSize; }
    bool isFixedSize() const { return fixedSize; }
    const std::string& getTemplate() const { return textTemplate; }
    const std::string& getSingularTemplate() const { return singularTemplate; }
    // The geometry of the last draw; empty before the first.
    const std::shared_ptr<DrawData>& getDrawData() const { return drawData; }

    // The value as this node shows it: through the template when there is one (the singular template
    // for a value of 1, when there is one).
    std::string formatValue(const Value& value) const;
    // Measures, wraps when the node has a fixed size or fills its parent, aligns, and sizes and places
    // the node by its parent-layout flags. Nothing without a font or text.
    void layout();
    // The horizontal offset of unwrapped text for the alignment and the node's width.
    void updateOffsets();
    // Breaks the text at spaces into lines no wider than the node (a longer word keeps a line).
    void wrap();

    // The node's attributes, then "align", "dataSource", "font", "fontSize"/"font_size",
    // "template", "template_one"/"templateOne", "text", "w" and "h"; the font comes from the resource cache.
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Uploads the font's textures; a node without a font takes the UI's default font.
    void onSetup() override;
    void draw() override;
    // Binds the data source, then lays out.
    void onEnterStage() override;
    // Shows the value through the template; a value that shows as the current text is not laid out
    // again.
    void onDataChanged(const Value& value) override;

protected:
    // What the geometry is built from; a layout that changes any of it makes the geometry stale.
    struct Shape {
        glm::vec3 offset{0.0f};
        std::string displayText;
        bool wrapped = false;
        std::vector<std::string> lines;
        Align align = LEFT;
        float width = 0.0f;
    };
    // Whether the geometry was built from the current layout.
    bool isBuiltShape() const;
    // A new text to show: the geometry goes stale, and the text is laid out from scratch.
    void replaceText(const std::string& newText);
    // Builds the geometry of the current layout into drawData, reusing its storage.
    void buildDrawData();

    std::shared_ptr<Font> font;
    std::string text;
    std::string displayText;
    // Once a text wrapped, it is drawn line by line from `lines`.
    bool wrapped = false;
    std::vector<std::string> lines;
    Align align = LEFT;
    glm::vec3 offset{0.0f};
    glm::vec2 textSize{0.0f};
    // A width or height came from the scene file: the text wraps in that box.
    bool fixedSize = false;
    std::string textTemplate;
    std::string singularTemplate;
    std::shared_ptr<DrawData> drawData;
    // The geometry must be built again before it is drawn.
    bool geometryStale = true;
    // The layout drawData was last built from.
    Shape builtShape;
};

} // namespace tarn
