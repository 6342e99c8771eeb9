#pragma once

#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

// What reading scene files needs besides the node: the documents, number attributes, and the chain
// of files being read, which names the file in log lines and stops a file that includes itself.
class SceneFile {
public:
    // Marks a file as being read for as long as the object lives. A file already being read further
    // up the chain (directly or through other files), a chain deeper than maxDepth, or an include
    // beyond maxIncludes in one load from the top is refused with a log line (one per load for the
    // last).
    class Include {
    public:
        explicit Include(const std::string& path);
        ~Include();

        Include(const Include&) = delete;
        Include& operator=(const Include&) = delete;

        bool accepted() const { return entered; }

    private:
        bool entered = false;
    };

    // Includes nested deeper than this are refused: a loop through paths spelt differently ends too.
    static constexpr size_t maxDepth = 32;
    // Files included in one load from the top (the top file counts too); beyond it every further
    // include of that load is refused, with one log line. Depth alone does not bound the work:
    // two sibling includes per level double it at every level, so a few small files can unfold into
    // hundreds of thousands of nodes. A real screen includes a few hundred files at the most (a long
    // list of rows, each with a button or two), so this leaves room by an order of magnitude.
    static constexpr size_t maxIncludes = 4096;

    // The root element of the cached document of that data path; null (logged by the cache) when the
    // file cannot be read.
    static tinyxml2::XMLElement* root(const std::string& path);
    // A leading decimal number, the rest of the text ignored; false for text that does not begin
    // with a number or whose number is out of range.
    static bool parseNumber(const std::string& text, float& number);
    // The file being read, for log lines; "(no file)" outside any file.
    static std::string current();

private:
    // What the load from the top that is under way has used of its budget.
    struct Budget {
        size_t includes = 0;
        bool reported = false;
    };

    static std::vector<std::string>& chain();
    static Budget& budget();
};

} // namespace tarn
