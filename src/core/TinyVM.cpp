#include "core/TinyVM.h"

#include "core/Log.h"
#include "core/StringUtils.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tarn {

namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isWhiteSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isWhiteSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Reads like a 32-bit strtoul in base 10: leading white space, an optional sign, then digits up to
// the first other character. A minus negates modulo 2^32, so "-1" is 4294967295. unsigned long is
// 64 bits here, so the range is checked by hand rather than left to std::stoul.
unsigned long toUnsigned(const std::string& text) {
    constexpr std::uint64_t kLargest = 0xFFFFFFFFu;
    size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t firstDigit = i;
    std::uint64_t value = 0;
    bool tooLarge = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!tooLarge) {
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
            tooLarge = value > kLargest;
        }
    }
    if (i == firstDigit) {
        throw std::invalid_argument("stoul: not a number: '" + text + "'");
    }
    if (tooLarge) {
        throw std::out_of_range("stoul: larger than 4294967295: '" + text + "'");
    }
    std::uint32_t result = static_cast<std::uint32_t>(value);
    if (negative) {
        result = 0u - result;
    }
    return result;
}

float toFloat(const std::string& text) {
    try {
        return std::stof(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("stof: not a number: '" + text + "'");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stof: out of a float's range: '" + text + "'");
    }
}

// A statement fits on one log line even when the scene file broke it over several.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

} // namespace

void TinyVM::execute(const std::string& script) {
    // Split whole before anything runs: a called function may destroy the owner of the text.
    const std::vector<std::string> statements = split(script, ";");
    for (const std::string& statement : statements) {
        try {
            executeStatement(statement);
        } catch (const std::exception& error) {
            // A bad statement stops its script: the ones after it may depend on it having run.
            log("Script error in \"%s\": %s", oneLine(trim(statement)).c_str(), error.what());
            return;
        } catch (...) {
            log("Script error in \"%s\": unknown exception", oneLine(trim(statement)).c_str());
            return;
        }
    }
}

void TinyVM::executeStatement(const std::string& statement) {
    const std::vector<std::string> pieces = split(statement, "(");
    const std::string name = trim(pieces[0]);
    if (pieces.size() == 1 && name.empty()) {
        // Nothing between two ";" or after the last one.
        return;
    }
    // Without "(" a bare name is a call without arguments. The argument text ends at the first ")"
    // or a second "("; a missing ")" is forgiven.
    const std::string argumentText = pieces.size() > 1 ? trim(split(pieces[1], ")")[0]) : std::string();
    const std::vector<std::string> arguments =
        argumentText.empty() ? std::vector<std::string>() : split(argumentText, ",");

    auto found = functions.find(name);
    if (found == functions.end()) {
        return;
    }
    // Held for the call: the function may register another one under its own name.
    const std::shared_ptr<Function::FunctionConcept> function = found->second;

    if (arguments.empty()) {
        function->call();
    } else if (arguments.size() == 1) {
        const std::string& argument = arguments[0];
        if (argument[0] == '"' || argument[0] == '\'') {
            // The last character goes whatever it is; a lone quote gives the empty text.
            function->call(argument.substr(1, argument.size() >= 2 ? argument.size() - 2 : 0));
        } else {
            function->call(toUnsigned(argument));
        }
    } else if (arguments.size() == 2) {
        throw std::invalid_argument("a text and two numbers expected, two arguments given");
    } else {
        const float x = toFloat(arguments[1]);
        const float y = toFloat(arguments[2]);
        const std::string& first = arguments[0];
        if (first.empty()) {
            throw std::invalid_argument("the text argument is empty");
        }
        // The first and last characters are taken for quotes, whatever they are.
        function->call(first.substr(1, first.size() >= 2 ? first.size() - 2 : 0), x, y);
    }
}

void TinyVM::registerFunction(const std::string& name, std::function<void()> function) {
    functions[name] = std::make_shared<Function::FunctionModel<std::function<void()>>>(std::move(function));
}

void TinyVM::registerFunction(const std::string& name, std::function<void(unsigned long)> function) {
    functions[name] =
        std::make_shared<Function::FunctionModel<std::function<void(unsigned long)>>>(std::move(function));
}

void TinyVM::registerFunction(const std::string& name, std::function<void(const std::string&)> function) {
    functions[name] = std::make_shared<Function::FunctionModel<std::function<void(const std::string&)>>>(
        std::move(function));
}

void TinyVM::registerFunction(const std::string& name,
                              std::function<void(const std::string&, float, float)> function) {
    functions[name] =
        std::make_shared<Function::FunctionModel<std::function<void(const std::string&, float, float)>>>(
            std::move(function));
}

} // namespace tarn
