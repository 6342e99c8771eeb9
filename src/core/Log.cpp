#include "core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tarn {

namespace {
constexpr size_t kMessageStorage = 65536;
std::mutex outputMutex;
} // namespace

Logger& Logger::instance() {
    static Logger* logger = new Logger();
    return *logger;
}

void Logger::log(const std::string& text) {
    // One lock around the write keeps lines of different threads from interleaving.
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void log(const char* format, ...) {
    // Storage per call, so worker threads never format into the same buffer.
    thread_local char buffer[kMessageStorage];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    size_t size =
        static_cast<size_t>(length) < sizeof(buffer) ? static_cast<size_t>(length) : sizeof(buffer) - 1;
    Logger::instance().log(std::string(buffer, size));
}

} // namespace tarn
