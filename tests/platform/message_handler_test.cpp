/*
 * Feeds hand-made window messages to the message handler and the window procedure, then checks
 * what comes out the other end. Application calls arrive as strings in the recording application's
 * list, log lines are read from captured stdout, and fullscreen changes are read from the platform
 * singleton. The application has to be registered before a message is handled, because the handler
 * gets no reference to it.
 */
#include "core/Application.h"
#include "oslayer/win32.h"
#include "platform/MessageHandler.h"
#include "platform/Platform.h"
#include "platform/RecordingApplication.h"
#include "platform/WindowProc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

MSG message(UINT type, WPARAM wParam, LPARAM lParam = 0) {
    MSG m{};
    m.message = type;
    m.wParam = wParam;
    m.lParam = lParam;
    return m;
}

// One handler serves a whole test, so half of a character pair left over from one message is still
// there for the next. The application is unregistered in TearDown, before the member it points to
// is destroyed.
class MessageHandlerTest : public testing::Test {
protected:
    void SetUp() override { tarn::setApplication(&app); }
    void TearDown() override { tarn::setApplication(nullptr); }

    // Returns everything recorded so far, not just this run's calls, so a caller that runs twice
    // must clear the list in between. The log text is replaced on each run.
    std::vector<std::string> run(const std::vector<MSG>& messages) {
        testing::internal::CaptureStdout();
        for (const MSG& m : messages) {
            handler.handle(m);
        }
        logged = testing::internal::GetCapturedStdout();
        return app.calls;
    }

    tarn_test::RecordingApplication app;
    tarn::MessageHandler handler;
    std::string logged;
};

// The expected calls are compared as exact text and in order; an empty list means the messages
// must reach the application as nothing at all.
struct InputCase {
    const char* name;
    std::vector<MSG> messages;
    std::vector<std::string> calls;
};

TEST_F(MessageHandlerTest, TurnsMessagesIntoApplicationCalls) {
    // Key numbers come from the key table: 0x74 is 116, which gives 7, while Tab has no entry and
    // is still reported, as key 0. Codes of 256 and up give no call. The pair D83D, DE00 combines
    // to 1F600, four bytes in UTF-8. A wheel delta of 120 is one notch, so -30 gives -0.25.
    const InputCase cases[] = {
        {"typed a",
         {message(WM_KEYDOWN, 'A'), message(WM_CHAR, 'a'), message(WM_KEYUP, 'A')},
         {"keyDown 30", "text a", "keyUp 30"}},
        {"keys without text",
         {message(WM_KEYDOWN, VK_RETURN), message(WM_KEYDOWN, VK_TAB), message(WM_KEYDOWN, 0x74)},
         {"keyDown 16", "keyDown 0", "keyDown 7"}},
        {"control characters are no text",
         {message(WM_CHAR, 8), message(WM_CHAR, 9), message(WM_CHAR, 10), message(WM_CHAR, 13),
          message(WM_CHAR, 27)},
         {}},
        {"virtual keys beyond the table", {message(WM_KEYDOWN, 256), message(WM_KEYUP, 300)}, {}},
        {"a character outside the BMP is one text",
         {message(WM_CHAR, 0xD83D), message(WM_CHAR, 0xDE00)},
         {"text \xF0\x9F\x98\x80"}},
        {"a lone second half is dropped", {message(WM_CHAR, 0xDE00), message(WM_CHAR, 'b')}, {"text b"}},
        {"a first half without its second is dropped",
         {message(WM_CHAR, 0xD83D), message(WM_CHAR, 'c')},
         {"text c"}},
        {"non-ASCII text", {message(WM_CHAR, 0x00E9)}, {"text \xC3\xA9"}},
        // Points are signed 16-bit words; either button presses the pointer, the button code tells which.
        {"mouse",
         {message(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-5, 300)),
          message(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 20)), message(WM_LBUTTONUP, 0, MAKELPARAM(11, 21)),
          message(WM_RBUTTONDOWN, 0, MAKELPARAM(1, 2)), message(WM_RBUTTONUP, 0, MAKELPARAM(3, 4))},
         {"move -5,300 256", "down 10,20 256", "up 11,21 256", "down 1,2 257", "up 3,4 257"}},
        // In notches, the way the content moves: a turn away from the player moves it down, a tilt to
        // the right moves it left; finer wheels send parts of a notch.
        {"wheel",
         {message(WM_MOUSEWHEEL, MAKEWPARAM(0, 120)), message(WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, -240)),
          message(WM_MOUSEWHEEL, MAKEWPARAM(0, -30)), message(WM_MOUSEHWHEEL, MAKEWPARAM(0, 120))},
         {"scroll 0.00,1.00", "scroll 0.00,-2.00", "scroll 0.00,-0.25", "scroll -1.00,0.00"}},
        {"other messages",
         {message(WM_PAINT, 0), message(WM_SYSKEYDOWN, VK_RETURN), message(WM_ACTIVATEAPP, 1)},
         {}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, each case would also see the calls of the cases before it.
        app.calls.clear();
        EXPECT_EQ(run(c.messages), c.calls);
    }
}

TEST_F(MessageHandlerTest, LogsEachTypedCharacter) {
    // Four messages give two lines: the carriage return logs nothing, and the pair logs once, when
    // its second half arrives.
    run({message(WM_CHAR, 'a'), message(WM_CHAR, 13), message(WM_CHAR, 0xD83D), message(WM_CHAR, 0xDE00)});
    EXPECT_EQ(logged, "WM_CHAR a\nWM_CHAR \xF0\x9F\x98\x80\n");
}

TEST_F(MessageHandlerTest, CloseAndQuitRequestTheExit) {
    for (UINT type : {WM_CLOSE, WM_QUIT}) {
        // A new recorder for each type, so the exit requested by WM_CLOSE cannot make the WM_QUIT
        // round pass.
        tarn_test::RecordingApplication fresh;
        tarn::setApplication(&fresh);
        handler.handle(message(type, 0));
        EXPECT_TRUE(fresh.isExitRequested()) << type;
        EXPECT_EQ(fresh.exits, 1);
    }
}

TEST_F(MessageHandlerTest, OnlyAltReturnTogglesFullscreen) {
    tarn::Platform& platform = tarn::Platform::instance();
    // Both 13 and 10 count as Return here. Two of the cases toggle, so the shared platform ends in
    // the mode it started in.
    const struct {
        WPARAM key;
        bool toggles;
    } cases[] = {{VK_RETURN, true}, {10, true},   {VK_ESCAPE, false},
                 {VK_F4, false},    {'A', false}, {300, false}};
    for (const auto& c : cases) {
        // Read anew for each case, since an earlier case may have switched the mode of the
        // singleton.
        bool before = platform.isFullscreen();
        handler.handle(message(WM_SYSKEYUP, c.key));
        EXPECT_EQ(platform.isFullscreen(), c.toggles ? !before : before) << "virtual key " << c.key;
    }
    // A plain key release never switches.
    bool before = platform.isFullscreen();
    handler.handle(message(WM_KEYUP, VK_RETURN));
    EXPECT_EQ(platform.isFullscreen(), before);
}

TEST_F(MessageHandlerTest, WindowProcedureHandlesCloseAndFocus) {
    app.setFullscreen(false);
    testing::internal::CaptureStdout();
    // For WM_ACTIVATEAPP a wParam of 0 means the focus was lost and 1 that it was gained. A result
    // of 0 tells Windows the message was handled.
    EXPECT_EQ(tarn::windowProc(nullptr, WM_ACTIVATEAPP, 0, 0), 0);
    EXPECT_EQ(tarn::windowProc(nullptr, WM_ACTIVATEAPP, 1, 0), 0);
    EXPECT_EQ(tarn::windowProc(nullptr, WM_POWERBROADCAST, PBT_APMSUSPEND, 0), 0);
    EXPECT_EQ(tarn::windowProc(nullptr, WM_CLOSE, 0, 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "focus lost\nfocus gained\nWM_POWERBROADCAST PBT_APMSUSPEND\n");
    // The suspend broadcast appears only in the log, not among the calls.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"deactivate", "activate", "requestExit"}));
    EXPECT_TRUE(app.isExitRequested());
}

} // namespace
