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
    // up the chain (directly or through other files), or a chain deeper than maxDepth, is refused
    // with a log line.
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

    // The root element of the cached document of that data path; null (logged by the cache) when the
    // file cannot be read.
    static tinyxml2::XMLElement* root(const std::string& path);
    // A leading decimal number, the rest of the text ignored; false for text that does not begin
    // with a number or whose number is out of range.
    static bool parseNumber(const std::string& text, float& number);
    // The file being read, for log lines; "(no file)" outside any file.
    static std::string current();

private:
    static std::vector<std::string>& chain();
};

} // namespace tarn
