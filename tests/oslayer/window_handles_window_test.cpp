// Window handles of the layer: a handle names one window for good, so that a stale one (kept by a
// queued message, a device or a timer after DestroyWindow) never reaches a window created later.

#include "oslayer/OpenGlKeptLoaded.h"
#include "oslayer/win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const WCHAR* kHandlesClassName = u"HANDLETESTCLASS";
// A message of the application's own range (WM_USER and up).
constexpr UINT kProbe = 0x0400 + 7;

std::vector<HWND> probed;

LRESULT probeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProbe) {
        probed.push_back(window);
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Creates and destroys windows one after the other; after each creation every earlier, destroyed
// handle is tried on it. Returns how many times a stale handle named or reached the new window.
int staleHandlesReachingNewWindows() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = probeProcedure;
    windowClass.lpszClassName = kHandlesClassName;
    if (RegisterClassExW(&windowClass) == 0) {
        std::fprintf(stderr, "RegisterClassExW failed\n");
        return -1;
    }
    std::vector<HWND> destroyed;
    int reached = 0;
    for (int i = 0; i < 10; ++i) {
        HWND window = CreateWindowExW(0, kHandlesClassName, u"handles", WS_POPUP, 0, 0, 16, 16, nullptr,
                                      nullptr, nullptr);
        if (window == nullptr) {
            std::fprintf(stderr, "CreateWindowExW failed\n");
            return -1;
        }
        for (HWND stale : destroyed) {
            probed.clear();
            const bool named = stale == window || IsWindow(stale) || GetWindowLongW(stale, GWL_STYLE) != 0;
            const bool sent = SendMessageW(stale, kProbe, 0, 0) != 0 || !probed.empty();
            const bool posted = PostMessageW(stale, kProbe, 0, 0) != FALSE;
            if (named || sent || posted) {
                std::fprintf(stderr, "window %d: a destroyed handle reaches it (%s%s%s)\n", i,
                             named ? "named " : "", sent ? "sent " : "", posted ? "posted" : "");
                ++reached;
            }
        }
        DestroyWindow(window);
        destroyed.push_back(window);
    }
    UnregisterClassW(kHandlesClassName, nullptr);
    return reached;
}

// The allocator would hand a destroyed window's memory to the next window at once, were it not for
// the address sanitizer's quarantine: the check runs in a child process with the quarantine off, so
// that handles which are addresses would be reused there in every build.
TEST(WindowHandleDeathTest, DestroyedWindowsHandleNeverReachesALaterWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* inherited = std::getenv("ASAN_OPTIONS");
    const std::string previous = inherited != nullptr ? inherited : "";
    setenv("ASAN_OPTIONS", (previous.empty() ? "" : previous + ":").append("quarantine_size_mb=0").c_str(),
           1);
    EXPECT_EXIT(std::exit(staleHandlesReachingNewWindows() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
    if (inherited != nullptr) {
        setenv("ASAN_OPTIONS", previous.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    // And here, where the memory may or may not come back.
    EXPECT_EQ(staleHandlesReachingNewWindows(), 0);
}

} // namespace
