#include "core/TinyVM.h"

#include "ScriptErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum class Shape { None, Number, Text, TextAndFloats };

// Registers under the name a function of the given signature that writes each call it receives into
// the list: "f()", "f(7)", "f('menu')", "f('box', 1.5, -2)".
void registerRecorder(tarn::TinyVM& vm, const std::string& name, Shape shape,
                      std::vector<std::string>& calls) {
    switch (shape) {
    case Shape::None:
        vm.registerFunction(name, std::function<void()>([&calls, name] { calls.push_back(name + "()"); }));
        break;
    case Shape::Number:
        vm.registerFunction(name, std::function<void(unsigned long)>([&calls, name](unsigned long number) {
                                calls.push_back(name + "(" + std::to_string(number) + ")");
                            }));
        break;
    case Shape::Text:
        vm.registerFunction(name,
                            std::function<void(const std::string&)>([&calls, name](const std::string& text) {
                                calls.push_back(name + "('" + text + "')");
                            }));
        break;
    case Shape::TextAndFloats:
        vm.registerFunction(name, std::function<void(const std::string&, float, float)>(
                                      [&calls, name](const std::string& text, float x, float y) {
                                          std::ostringstream call;
                                          call << name << "('" << text << "', " << x << ", " << y << ")";
                                          calls.push_back(call.str());
                                      }));
        break;
    }
}

// Runs the script with stdout captured; the script must not throw.
std::string runCapturing(tarn::TinyVM& vm, const std::string& script) {
    testing::internal::CaptureStdout();
    try {
        vm.execute(script);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        ADD_FAILURE() << "an exception left the interpreter for: " << script;
        return std::string();
    }
    return testing::internal::GetCapturedStdout();
}

struct StatementCase {
    const char* statement;
    Shape registered; // the signature "f" is registered with
    std::vector<std::string> calls;
    bool error; // one script error line is logged
};

TEST(TinyVM, OneStatementIsParsedIntoTheCallOfItsArgumentShape) {
    const StatementCase cases[] = {
        // No arguments: empty parentheses, blanks, a missing ")" or no "(" at all.
        {"f()", Shape::None, {"f()"}, false},
        {" \t f \n ( \r ) ", Shape::None, {"f()"}, false},
        {"f(", Shape::None, {"f()"}, false},
        {"  f  ", Shape::None, {"f()"}, false},
        // One unquoted argument: an unsigned number read like strtoul on 32 bits.
        {"f( 7 )", Shape::Number, {"f(7)"}, false},
        {"f(12abc)", Shape::Number, {"f(12)"}, false},
        {"f(+5)", Shape::Number, {"f(5)"}, false},
        {"f(000000000000000000000042)", Shape::Number, {"f(42)"}, false},
        {"f(-1)", Shape::Number, {"f(4294967295)"}, false},
        {"f(-4294967295)", Shape::Number, {"f(1)"}, false},
        {"f(4294967295)", Shape::Number, {"f(4294967295)"}, false},
        {"f(4294967296)", Shape::Number, {}, true},
        {"f(-4294967296)", Shape::Number, {}, true},
        {"f(99999999999999999999999)", Shape::Number, {}, true},
        {"f(abc)", Shape::Number, {}, true},
        {"f(-)", Shape::Number, {}, true},
        {"f(g(1))", Shape::Number, {}, true},
        // One argument starting with a quote: the text without its first and last characters.
        {"f('menu')", Shape::Text, {"f('menu')"}, false},
        {"f(\"menu\")", Shape::Text, {"f('menu')"}, false},
        {"f(\"abc)", Shape::Text, {"f('ab')"}, false},
        {"f(')", Shape::Text, {"f('')"}, false},
        {"f(' two words ')", Shape::Text, {"f(' two words ')"}, false},
        {"f('a\\b\"c')", Shape::Text, {"f('a\\b\"c')"}, false},
        {"f('menu') trailing", Shape::Text, {"f('menu')"}, false},
        // Three or more: a text cut at both ends whatever they are, then two floats.
        {"f(\"box\",1.5,-2)", Shape::TextAndFloats, {"f('box', 1.5, -2)"}, false},
        {"f(x, 1, 2, 3)", Shape::TextAndFloats, {"f('', 1, 2)"}, false},
        {"f( \"a\" , 1, 2)", Shape::TextAndFloats, {"f('a\"', 1, 2)"}, false},
        {"f('n',  3.5 ,-0.25)", Shape::TextAndFloats, {"f('n', 3.5, -0.25)"}, false},
        {"f(,1,2)", Shape::TextAndFloats, {}, true},
        {"f('n', x, 0)", Shape::TextAndFloats, {}, true},
        {"f('n', 0, 1e50)", Shape::TextAndFloats, {}, true},
        // A comma inside quotes still separates, and two arguments fit no call.
        {"f('a,b')", Shape::Text, {}, true},
        {"f('n', 1)", Shape::TextAndFloats, {}, true},
        // The shape of the arguments, not the registered signature, picks the call.
        {"f(7)", Shape::None, {}, false},
        {"f('menu')", Shape::Number, {}, false},
        {"f(7)", Shape::Text, {}, false},
        {"f()", Shape::Number, {}, false},
        {"f('box', 1, 2)", Shape::Text, {}, false},
        // A name nobody registered does nothing, whatever its arguments.
        {"g(abc)", Shape::Number, {}, false},
        {"F()", Shape::None, {}, false},
    };
    for (const StatementCase& c : cases) {
        SCOPED_TRACE(c.statement);
        tarn::TinyVM vm;
        std::vector<std::string> calls;
        registerRecorder(vm, "f", c.registered, calls);
        const std::string log = runCapturing(vm, c.statement);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(scriptErrorLines(log), c.error ? 1 : 0) << log;
    }
}

struct ScriptCase {
    const char* script;
    std::vector<std::string> calls;
    const char* failedStatement; // named in the one error line, or null when nothing fails
};

TEST(TinyVM, StatementsRunInOrderAndAnErrorStopsTheRest) {
    const ScriptCase cases[] = {
        {"a(); b(1)", {"a()", "b(1)"}, nullptr},
        {"a();;b(2);", {"a()", "b(2)"}, nullptr},
        {" ; a() ;\n; ", {"a()"}, nullptr},
        {"", {}, nullptr},
        {"a();zzz(x);b(3)", {"a()", "b(3)"}, nullptr},
        {"a();b(x);c('n')", {"a()"}, "b(x)"},
        {"b(1);b(4294967296);a()", {"b(1)"}, "b(4294967296)"},
        {"a();c('x',1);a()", {"a()"}, "c('x',1)"},
        {"d(,1,2);a()", {}, "d(,1,2)"},
        // A ";" inside quotes ends the statement, leaving a lone quote as the argument.
        {"c('a;b');a()", {"c('')", "a()"}, nullptr},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        tarn::TinyVM vm;
        std::vector<std::string> calls;
        registerRecorder(vm, "a", Shape::None, calls);
        registerRecorder(vm, "b", Shape::Number, calls);
        registerRecorder(vm, "c", Shape::Text, calls);
        registerRecorder(vm, "d", Shape::TextAndFloats, calls);
        const std::string log = runCapturing(vm, c.script);
        EXPECT_EQ(calls, c.calls);
        if (c.failedStatement) {
            EXPECT_EQ(scriptErrorLines(log), 1) << log;
            EXPECT_NE(log.find(c.failedStatement), std::string::npos) << log;
        } else {
            EXPECT_EQ(scriptErrorLines(log), 0) << log;
        }
    }
}

TEST(TinyVM, FailuresInsideTheCalledFunctionAreLoggedAndStopTheScript) {
    tarn::TinyVM vm;
    std::vector<std::string> calls;
    registerRecorder(vm, "a", Shape::None, calls);
    vm.registerFunction("empty", std::function<void(unsigned long)>());
    vm.registerFunction("boom", std::function<void()>([] { throw std::runtime_error("broken widget"); }));

    std::string log = runCapturing(vm, "a();empty(3);a()");
    EXPECT_EQ(calls, std::vector<std::string>{"a()"});
    EXPECT_EQ(scriptErrorLines(log), 1) << log;
    EXPECT_NE(log.find("empty(3)"), std::string::npos) << log;

    // Only a call of its own signature reaches the empty function.
    calls.clear();
    log = runCapturing(vm, "empty();empty('x');a()");
    EXPECT_EQ(calls, std::vector<std::string>{"a()"});
    EXPECT_EQ(scriptErrorLines(log), 0) << log;

    calls.clear();
    log = runCapturing(vm, "boom();a()");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scriptErrorLines(log), 1) << log;
    EXPECT_NE(log.find("broken widget"), std::string::npos) << log;
}

TEST(TinyVM, AnErrorLineStaysOneLineForAStatementSpreadOverSeveral) {
    tarn::TinyVM vm;
    std::vector<std::string> calls;
    registerRecorder(vm, "b", Shape::Number, calls);
    const std::string log = runCapturing(vm, "b(\n  x\n)");
    EXPECT_EQ(scriptErrorLines(log), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(TinyVM, RegisteringAgainReplacesTheFunctionWhateverItsSignature) {
    tarn::TinyVM vm;
    std::vector<std::string> first;
    std::vector<std::string> second;
    registerRecorder(vm, "f", Shape::Number, first);
    registerRecorder(vm, "f", Shape::None, second);
    runCapturing(vm, "f(1);f()");
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<std::string>{"f()"});
}

TEST(TinyVM, TheScriptIsSplitBeforeItsFirstStatementRuns) {
    tarn::TinyVM vm;
    std::vector<std::string> calls;
    registerRecorder(vm, "b", Shape::Number, calls);
    // The owner of the text changes it from inside the first call, as a widget that is destroyed
    // by its own script would.
    std::string script = "clear();b(1);b(2)";
    vm.registerFunction("clear", std::function<void()>([&script] { script.assign(200, 'x'); }));
    runCapturing(vm, script);
    EXPECT_EQ(calls, (std::vector<std::string>{"b(1)", "b(2)"}));
}

// Watches the state owned by a function object from outside it.
std::weak_ptr<int> watchedState;
bool stateAliveAfterReplacement = false;

TEST(TinyVM, AFunctionReplacedDuringItsOwnCallLivesUntilItReturns) {
    tarn::TinyVM vm;
    auto state = std::make_shared<int>(1);
    watchedState = state;
    vm.registerFunction("f", std::function<void()>([state, &vm] {
                            vm.registerFunction("f", std::function<void()>([] {}));
                            // Read through a global: if this closure is already gone, touching its
                            // captures would be a use after free.
                            stateAliveAfterReplacement = !watchedState.expired();
                        }));
    state.reset();
    runCapturing(vm, "f()");
    EXPECT_TRUE(stateAliveAfterReplacement);
    EXPECT_TRUE(watchedState.expired()) << "the replaced function is released after its call";
}

} // namespace
