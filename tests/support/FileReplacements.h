#pragma once

// Counts how many times a file of one name was put in place in a folder: every save of the profile
// renames a finished file over the old one. Read through inotify, so that a test sees the writes of
// another process (the game run by the scenario driver, a forked child) without a hook in the game.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace tarn_test {

class FileReplacements {
public:
    // Watches the folder, which exists, from now on.
    explicit FileReplacements(const std::string& folder) {
        descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor >= 0) {
            ::inotify_add_watch(descriptor, folder.c_str(), IN_MOVED_TO | IN_CREATE);
        }
    }
    ~FileReplacements() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;

    bool watching() const { return descriptor >= 0; }

    // The replacements of the file of that name since the last call (the writers have ended); with a
    // marker, only those after a file of the marker's name was made in the folder.
    int count(const char* name, const char* marker = nullptr) {
        int replacements = 0;
        bool marked = marker == nullptr;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(descriptor, buffer, sizeof(buffer));
            if (length <= 0) {
                return replacements;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const char* file = event->len > 0 ? event->name : "";
                if (marker && (event->mask & IN_CREATE) != 0 && std::strcmp(file, marker) == 0) {
                    marked = true;
                } else if (marked && (event->mask & IN_MOVED_TO) != 0 && std::strcmp(file, name) == 0) {
                    ++replacements;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int descriptor = -1;
};

} // namespace tarn_test
