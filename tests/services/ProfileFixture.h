#pragma once

#include "core/EventManager.h"
#include "core/TempFolder.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace tarn {

// Failed comparisons of values show their kind and text instead of their bytes.
inline void PrintTo(const Value& value, std::ostream* out) {
    *out << value.kindName() << " " << value.toString();
}

} // namespace tarn

namespace tarn_test {

// Each test gets a data folder of its own (XDG_DATA_HOME; without an application the profile file
// lies right in it) and makes its own manager, which is the process-wide one until the test ends.
class ProfileTest : public testing::Test {
protected:
    void SetUp() override {
        tarn::EventManager::instance().dispatch();
        const char* previous = std::getenv("XDG_DATA_HOME");
        hadDataHome = previous != nullptr;
        previousDataHome = previous ? previous : "";
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
    }

    void TearDown() override {
        manager.reset();
        tarn::UserManager::setStorageHooks({}, {});
        tarn::EventManager::instance().dispatch();
        if (hadDataHome) {
            ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    // Makes the manager, which reads the profile file as it is now.
    tarn::UserManager& start() {
        manager.reset();
        manager = std::make_unique<tarn::UserManager>();
        return *manager;
    }

    // Delivers the queued events: the settings listeners save from there.
    void deliver() { tarn::EventManager::instance().dispatch(); }

    std::string usersFile() const { return folder.file("users.xml"); }
    std::string fileText() const { return readBytes(usersFile()); }

    TempFolder folder;
    std::unique_ptr<tarn::UserManager> manager;

private:
    bool hadDataHome = false;
    std::string previousDataHome;
};

// The document header and end that every profile file has.
inline std::string profileDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "</plist>";
}

} // namespace tarn_test
