#pragma once

#include <functional>
#include <string>

namespace tarn {

// The script facade. Scene files carry short command texts ("setState('menu');pushState()") that
// call native functions registered by name; every caller goes through these static operations and
// never holds an interpreter of its own.
class VM {
public:
    VM() = delete;
    virtual ~VM();

    // The interface of the one interpreter behind the facade.
    class Engine {
    public:
        virtual ~Engine();
        // Runs the statements of the script in order. A malformed statement is logged and ends the
        // script; nothing is thrown to the caller.
        virtual void execute(const std::string& script) = 0;
        // A name has one function whatever its signature: registering again replaces it.
        virtual void registerFunction(const std::string& name, std::function<void()> function) = 0;
        virtual void registerFunction(const std::string& name,
                                      std::function<void(unsigned long)> function) = 0;
        virtual void registerFunction(const std::string& name,
                                      std::function<void(const std::string&)> function) = 0;
        virtual void registerFunction(const std::string& name,
                                      std::function<void(const std::string&, float, float)> function) = 0;
    };

    static void execute(const std::string& script);
    static void registerFunction(const std::string& name, std::function<void()> function);
    static void registerFunction(const std::string& name, std::function<void(unsigned long)> function);
    static void registerFunction(const std::string& name, std::function<void(const std::string&)> function);
    static void registerFunction(const std::string& name,
                                 std::function<void(const std::string&, float, float)> function);
};

// The process-wide interpreter, made on first use and never destroyed, so that it outlives every
// static that registers or runs scripts. Main thread only.
VM::Engine& getVM();

} // namespace tarn
