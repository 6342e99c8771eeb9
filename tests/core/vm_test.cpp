/*
 * Registers script functions through the static facade, runs scripts that call them, and compares
 * the log the callbacks write with the expected calls in order.
 */
#include "core/VM.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(VM, TheFacadeRegistersAndRunsOnTheOneProcessWideInterpreter) {
    // Compares addresses, so an accessor that handed out separate objects would fail here.
    EXPECT_EQ(&tarn::getVM(), &tarn::getVM());

    std::vector<std::string> calls;
    tarn::VM::registerFunction("vmTestNone", std::function<void()>([&calls] { calls.push_back("none"); }));
    tarn::VM::registerFunction("vmTestNumber", std::function<void(unsigned long)>([&calls](unsigned long n) {
                                   calls.push_back("number " + std::to_string(n));
                               }));
    tarn::VM::registerFunction("vmTestText",
                               std::function<void(const std::string&)>(
                                   [&calls](const std::string& t) { calls.push_back("text " + t); }));
    tarn::VM::registerFunction(
        "vmTestBox", std::function<void(const std::string&, float, float)>([&calls](const std::string& t,
                                                                                    float x, float y) {
            // The casts drop the fraction digits: std::to_string(1.0f) would give "1.000000",
            // while int(1.0f) gives "1", as the expected "box b 1 2" needs.
            calls.push_back("box " + t + " " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        }));

    tarn::VM::execute("vmTestNone();vmTestNumber(3);vmTestText('t')");
    // Registered through the static call but run through the instance, so this entry appears only
    // if both reach the same function table.
    tarn::getVM().execute("vmTestBox('b',1,2)");
    // Comparing the whole vector also catches a call that is repeated, missing or out of order.
    EXPECT_EQ(calls, (std::vector<std::string>{"none", "number 3", "text t", "box b 1 2"}));

    // A malformed script is contained by the facade as well.
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(tarn::VM::execute("vmTestNumber(x)"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Script error"), std::string::npos);

    // The functions capture this test's list: leave harmless ones behind.
    tarn::VM::registerFunction("vmTestNone", std::function<void()>());
    tarn::VM::registerFunction("vmTestNumber", std::function<void()>());
    tarn::VM::registerFunction("vmTestText", std::function<void()>());
    tarn::VM::registerFunction("vmTestBox", std::function<void()>());
}

} // namespace
