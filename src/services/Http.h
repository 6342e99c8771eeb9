#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace tarn {
namespace http {

// What one request came to: the HTTP status and body, or a failure code (28 for a timeout, 58 for
// libcurl's certificate code, -1 for any other failure) with the failure text as the body.
struct Response {
    int status = 0;
    std::string body;
    // Response header names to values; a status line is stored under its own text with the value
    // "present", and a name that comes twice keeps its last value.
    std::map<std::string, std::string> headers;
};

// Performs one blocking request. "POST" sends the body with the headers; any other method is a GET.
// Bounded by the connect and total timeouts, so a silent server cannot hold the caller for ever.
Response request(const std::string& method, const std::string& url, const std::string& body,
                 const std::map<std::string, std::string>& headers);
Response post(const std::string& url, const std::string& body,
              const std::map<std::string, std::string>& headers);
Response get(const std::string& url);

// Opens libcurl and runs its global set-up now, on the calling thread (the first request does it
// otherwise). The set-up must not run beside the process's other threads, and it registers handlers
// that run at exit: a client that sends from a thread of its own calls this before starting it.
// False when the library cannot be opened.
bool prepare();

// The url, "?", then name=value pairs in key order joined by "&", names and values percent-encoded
// by libcurl (everything but letters, digits and "-._~"). Without libcurl, which no request can then
// use either, names and values are left empty.
std::string buildQuery(const std::string& url, const std::map<std::string, std::string>& parameters);
std::string percentEncode(const std::string& text);

// The largest response body taken; a larger one abandons the request, which then fails (-1, "Failed to
// query.") with a log line. Applies to the requests started afterwards, on any thread.
constexpr size_t kDefaultBodyLimit = 4u << 20;
void setBodyLimit(size_t bytes);

// Defaults are 10 s to connect and 30 s for the whole transfer; tests shorten them. Applies to the
// requests started afterwards, on any thread.
void setTimeouts(long connectMs, long totalMs);

// libcurl's body and header callbacks; `response` is the tarn::http::Response being filled. Each
// returns the number of bytes it was given, except that the body callback takes nothing (0) once the
// body would pass the limit above.
size_t writeCallback(char* bytes, size_t size, size_t count, void* response);
size_t headerCallback(char* bytes, size_t size, size_t count, void* response);

} // namespace http
} // namespace tarn
