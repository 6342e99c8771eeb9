#pragma once

#include "board/Episode.h"
#include "core/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tarn_test {

// The folder that holds the level fixtures' "data/": level and episode paths are relative to the
// working directory, so tests that read them run from there. CTest names the source tree; without it
// the tests run from its root.
inline std::string levelFixtureFolder() {
    const char* source = std::getenv("TARN_SOURCE_DIR");
    std::filesystem::path root = source ? std::filesystem::path(source) : std::filesystem::current_path();
    return (root / "tests/fixtures/levels").string();
}

// Makes a folder the working directory for as long as it lives.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& folder) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous;
};

// The episode list is the process's, read once: while this lives a test has a list of its own,
// empty at first and read on first use from wherever the test points the search. Afterwards the
// process's list is back and the test's episodes are gone.
class EpisodesOfItsOwn {
public:
    EpisodesOfItsOwn() { swapEpisodes(kept); }
    ~EpisodesOfItsOwn() {
        swapEpisodes(kept);
        for (Episode* episode : kept) {
            delete episode;
        }
    }
    EpisodesOfItsOwn(const EpisodesOfItsOwn&) = delete;
    EpisodesOfItsOwn& operator=(const EpisodesOfItsOwn&) = delete;

private:
    std::vector<Episode*> kept;
};

// The document around a property-list body, as the game writes its files.
inline std::string plistDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "</plist>";
}

} // namespace tarn_test
