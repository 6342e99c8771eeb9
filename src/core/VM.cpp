#include "core/VM.h"

#include "core/TinyVM.h"

#include <utility>

namespace tarn {

VM::~VM() = default;

VM::Engine::~Engine() = default;

VM::Engine& getVM() {
    // Never freed: a script may still run while other statics are being torn down.
    static VM::Engine* engine = new TinyVM();
    return *engine;
}

void VM::execute(const std::string& script) {
    getVM().execute(script);
}

void VM::registerFunction(const std::string& name, std::function<void()> function) {
    getVM().registerFunction(name, std::move(function));
}

void VM::registerFunction(const std::string& name, std::function<void(unsigned long)> function) {
    getVM().registerFunction(name, std::move(function));
}

void VM::registerFunction(const std::string& name, std::function<void(const std::string&)> function) {
    getVM().registerFunction(name, std::move(function));
}

void VM::registerFunction(const std::string& name,
                          std::function<void(const std::string&, float, float)> function) {
    getVM().registerFunction(name, std::move(function));
}

} // namespace tarn
