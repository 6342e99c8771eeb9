#pragma once

#include <string>

namespace tarn {

// The one output of every engine and game message: one line on standard output, flushed.
class Logger {
public:
    static Logger& instance();

    // Writes the text and a line end as one piece; safe to call from any thread.
    void log(const std::string& text);

private:
    Logger() = default;
};

// Formats printf-style and hands the message to the logger. A message longer than 65,535
// characters is cut there.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tarn
