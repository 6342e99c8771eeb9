#pragma once

#include "core/VM.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace tarn {

// The script interpreter: a script is a sequence of calls with literal arguments separated by ";",
// such as "pushAndSetState('shop');setEpisode(2);slideDragbox('box',1,0)". The shape of the
// arguments picks the call: none, one quoted text, one unsigned number, or a text and two floats.
// A function registered with another signature ignores the call.
class TinyVM : public virtual VM::Engine {
public:
    struct Function {
        // A registered function behind one interface for the four signatures; only the call of the
        // function's own signature reaches it.
        class FunctionConcept {
        public:
            virtual ~FunctionConcept() = default;
            virtual void call() = 0;
            virtual void call(unsigned long number) = 0;
            virtual void call(const std::string& text) = 0;
            virtual void call(const std::string& text, float x, float y) = 0;
        };

        template <class F> class FunctionModel : public FunctionConcept {
        public:
            explicit FunctionModel(F function) : function(std::move(function)) {}
            void call() override {
                if constexpr (std::is_same_v<F, std::function<void()>>) {
                    function();
                }
            }
            void call(unsigned long number) override {
                if constexpr (std::is_same_v<F, std::function<void(unsigned long)>>) {
                    function(number);
                } else {
                    (void)number;
                }
            }
            void call(const std::string& text) override {
                if constexpr (std::is_same_v<F, std::function<void(const std::string&)>>) {
                    function(text);
                } else {
                    (void)text;
                }
            }
            void call(const std::string& text, float x, float y) override {
                if constexpr (std::is_same_v<F, std::function<void(const std::string&, float, float)>>) {
                    function(text, x, y);
                } else {
                    (void)text;
                    (void)x;
                    (void)y;
                }
            }

        private:
            F function;
        };
    };

    void execute(const std::string& script) override;
    void registerFunction(const std::string& name, std::function<void()> function) override;
    void registerFunction(const std::string& name, std::function<void(unsigned long)> function) override;
    void registerFunction(const std::string& name, std::function<void(const std::string&)> function) override;
    void registerFunction(const std::string& name,
                          std::function<void(const std::string&, float, float)> function) override;

private:
    // Parses and runs one statement; throws std::exception on malformed text.
    void executeStatement(const std::string& statement);

    std::map<std::string, std::shared_ptr<Function::FunctionConcept>> functions;
};

} // namespace tarn
