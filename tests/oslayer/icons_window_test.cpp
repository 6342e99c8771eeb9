// The program's icon resource: loaded by number at the sizes a window asks for, and set on a window
// with WM_SETICON, which hands back the icon it replaces.

#include "oslayer/OpenGlKeptLoaded.h"
#include "oslayer/win32.h"

#include <gtest/gtest.h>

namespace {

// Each test drives the window layer directly through Win32 calls and needs no event loop. The
// first walks a table of load requests and checks both the handle and the last error, so a refusal
// has to give its reason. The second registers a window class of its own, gives one window two
// icons and reads the kept ones back through the return value of a further WM_SETICON.
constexpr const WCHAR* kIconsClassName = u"ICONTESTCLASS";

TEST(IconResource, TheGameIconLoadsAtTheWindowSizesAndNothingElseIsAResource) {
    struct Case {
        const char* what;
        LPCWSTR name;
        UINT type;
        int side;
        bool loads;
    };
    const Case cases[] = {
        {"the big icon", MAKEINTRESOURCEW(101), IMAGE_ICON, GetSystemMetrics(SM_CXICON), true},
        {"the small icon", MAKEINTRESOURCEW(101), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), true},
        {"the default size", MAKEINTRESOURCEW(101), IMAGE_ICON, 0, true},
        {"a size the program has no picture for", MAKEINTRESOURCEW(101), IMAGE_ICON, 20, false},
        {"a number the program has no icon for", MAKEINTRESOURCEW(102), IMAGE_ICON, 32, false},
        {"an icon by name", u"TALLYTOWN", IMAGE_ICON, 32, false},
        {"another kind of resource", MAKEINTRESOURCEW(101), 0, 32, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Clearing the error first keeps a code left by an earlier case from passing for this
        // one's.
        SetLastError(0);
        HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), each.name, each.type, each.side, each.side, 0);
        EXPECT_EQ(icon != nullptr, each.loads);
        if (icon != nullptr) {
            DestroyIcon(static_cast<HICON>(icon));
        } else {
            EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
        }
    }
}

TEST(IconResource, WmSetIconKeepsTheBigAndTheSmallIconApart) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = kIconsClassName;
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    HWND window =
        CreateWindowExW(0, kIconsClassName, u"icons", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto load = [](int side) {
        return reinterpret_cast<LPARAM>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, side, side, 0));
    };
    const LPARAM big = load(32);
    const LPARAM small = load(16);
    ASSERT_NE(big, 0);
    ASSERT_NE(small, 0);
    // Zero here means that the slot was empty. Sending the same handles again must then return
    // them: had both sizes shared one slot, the second big request would give back the small icon.
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_BIG, big), 0);
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_SMALL, small), 0);
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_BIG, big), big);
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_SMALL, small), small);
    // The window goes before the icons, so it never holds a destroyed handle.
    DestroyWindow(window);
    UnregisterClassW(kIconsClassName, nullptr);
    DestroyIcon(reinterpret_cast<HICON>(big));
    DestroyIcon(reinterpret_cast<HICON>(small));
}

} // namespace
