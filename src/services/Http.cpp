#include "services/Http.h"

#include "core/Log.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>

namespace tarn {
namespace http {

namespace {

std::atomic<long> connectTimeoutMs{10000};
std::atomic<long> totalTimeoutMs{30000};
std::atomic<size_t> largestBody{kDefaultBodyLimit};

// libcurl, opened at the first request: it and the TLS, SSH, LDAP and Kerberos libraries it brings
// take megabytes of resident memory, and a game that sends nothing never needs them.
struct Curl {
    CURLcode (*globalInit)(long flags);
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL* handle);
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
    void (*easyCleanup)(CURL* handle);
    const char* (*easyStrerror)(CURLcode code);
    curl_slist* (*slistAppend)(curl_slist* list, const char* text);
    void (*slistFreeAll)(curl_slist* list);
    char* (*easyEscape)(CURL* handle, const char* text, int length);
    void (*free)(void* text);
};

template <typename Function> bool bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The library opened and set up once (its global set-up is not thread-safe, and the tests call in
// from more than one thread); null, with one log line, when it cannot be opened. The set-up registers
// handlers that run at exit on the thread that ends the process: a client that sends from a worker
// opens the library first (prepare), so that the set-up is not done on the worker.
const Curl* openCurl() {
    static std::once_flag done;
    static const Curl* opened = nullptr;
    std::call_once(done, [] {
        constexpr const char* kLibrary = "libcurl.so.4";
        void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            log("HTTP: %s cannot be opened (%s); no request is sent", kLibrary, dlerror());
            return;
        }
        static Curl curl{};
        const bool bound = bind(library, "curl_global_init", curl.globalInit) &&
                           bind(library, "curl_easy_init", curl.easyInit) &&
                           bind(library, "curl_easy_setopt", curl.easySetopt) &&
                           bind(library, "curl_easy_perform", curl.easyPerform) &&
                           bind(library, "curl_easy_getinfo", curl.easyGetinfo) &&
                           bind(library, "curl_easy_cleanup", curl.easyCleanup) &&
                           bind(library, "curl_easy_strerror", curl.easyStrerror) &&
                           bind(library, "curl_slist_append", curl.slistAppend) &&
                           bind(library, "curl_slist_free_all", curl.slistFreeAll) &&
                           bind(library, "curl_easy_escape", curl.easyEscape) &&
                           bind(library, "curl_free", curl.free);
        if (!bound) {
            log("HTTP: %s lacks a function the requests use; no request is sent", kLibrary);
            return;
        }
        curl.globalInit(CURL_GLOBAL_ALL);
        // Never closed: the library stays for the rest of the process.
        opened = &curl;
    });
    return opened;
}

struct EasyCleanup {
    const Curl* curl;
    void operator()(CURL* handle) const { curl->easyCleanup(handle); }
};
struct ListCleanup {
    const Curl* curl;
    void operator()(curl_slist* list) const { curl->slistFreeAll(list); }
};

std::string trim(const std::string& text) {
    static const char* const kSpace = " \t\n\v\f\r";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) {
        return std::string();
    }
    size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

Response failure(const Curl& curl, CURLcode code) {
    Response response;
    if (code == CURLE_OPERATION_TIMEDOUT) {
        response.status = 28;
        response.body = "Operation Timeout.";
    } else if (static_cast<int>(code) == 58) {
        response.status = 58;
        response.body = curl.easyStrerror(code);
    } else {
        response.status = -1;
        response.body = "Failed to query.";
    }
    return response;
}

} // namespace

size_t writeCallback(char* bytes, size_t size, size_t count, void* response) {
    size_t length = size * count;
    std::string& body = static_cast<Response*>(response)->body;
    // Taking fewer bytes than given makes libcurl abandon the transfer.
    if (length > largestBody.load() || body.size() > largestBody.load() - length) {
        return 0;
    }
    body.append(bytes, length);
    return length;
}

size_t headerCallback(char* bytes, size_t size, size_t count, void* response) {
    size_t length = size * count;
    std::string line(bytes, length);
    auto& headers = static_cast<Response*>(response)->headers;
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
        headers[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
    } else {
        std::string whole = trim(line);
        if (!whole.empty()) {
            headers[whole] = "present";
        }
    }
    return length;
}

Response request(const std::string& method, const std::string& url, const std::string& body,
                 const std::map<std::string, std::string>& headers) {
    const Curl* curl = openCurl();
    Response response;
    if (curl == nullptr) {
        response.status = -1;
        response.body = "Failed to query.";
        return response;
    }
    std::unique_ptr<CURL, EasyCleanup> handle(curl->easyInit(), EasyCleanup{curl});
    if (!handle) {
        return failure(*curl, CURLE_FAILED_INIT);
    }
    CURL* easy = handle.get();
    curl->easySetopt(easy, CURLOPT_URL, url.c_str());
    curl->easySetopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl->easySetopt(easy, CURLOPT_WRITEDATA, &response);
    curl->easySetopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback);
    curl->easySetopt(easy, CURLOPT_HEADERDATA, &response);
    // The worker thread must never get a signal: libcurl's alarm-based name-lookup timeout would
    // otherwise interrupt whatever the process is doing.
    curl->easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs.load());
    curl->easySetopt(easy, CURLOPT_TIMEOUT_MS, totalTimeoutMs.load());
    // A body announced larger than the limit is refused before it comes; one that is not announced
    // (chunked) is stopped by the write callback when it passes the limit.
    const size_t limit = largestBody.load();
    curl->easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    if (method == "POST") {
        curl->easySetopt(easy, CURLOPT_POST, 1L);
        curl->easySetopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl->easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }

    std::unique_ptr<curl_slist, ListCleanup> headerList(nullptr, ListCleanup{curl});
    for (const auto& [name, value] : headers) {
        std::string line = name + ": " + value;
        curl_slist* longer = curl->slistAppend(headerList.get(), line.c_str());
        if (longer) {
            headerList.release();
            headerList.reset(longer);
        }
    }
    curl->easySetopt(easy, CURLOPT_HTTPHEADER, headerList.get());

    CURLcode result = curl->easyPerform(easy);
    if (result == CURLE_WRITE_ERROR || result == CURLE_FILESIZE_EXCEEDED) {
        log("HTTP: the response of %s is larger than %zu bytes; the request is abandoned", url.c_str(),
            limit);
    }
    if (result != CURLE_OK) {
        Response failed = failure(*curl, result);
        failed.headers = std::move(response.headers);
        return failed;
    }
    long code = 0;
    curl->easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    response.status = static_cast<int>(code);
    return response;
}

Response post(const std::string& url, const std::string& body,
              const std::map<std::string, std::string>& headers) {
    return request("POST", url, body, headers);
}

Response get(const std::string& url) {
    return request("GET", url, std::string(), {});
}

bool prepare() {
    return openCurl() != nullptr;
}

std::string percentEncode(const std::string& text) {
    const Curl* curl = openCurl();
    // A length of 0 would make libcurl measure the text up to its first zero byte.
    if (curl == nullptr || text.empty() || text.size() > static_cast<size_t>(INT_MAX)) {
        return std::string();
    }
    std::unique_ptr<char, void (*)(void*)> escaped(
        curl->easyEscape(nullptr, text.data(), static_cast<int>(text.size())), curl->free);
    return escaped ? std::string(escaped.get()) : std::string();
}

std::string buildQuery(const std::string& url, const std::map<std::string, std::string>& parameters) {
    std::string query = url + "?";
    bool first = true;
    for (const auto& [name, value] : parameters) {
        if (!first) {
            query += "&";
        }
        first = false;
        query += percentEncode(name) + "=" + percentEncode(value);
    }
    return query;
}

void setBodyLimit(size_t bytes) {
    largestBody = bytes;
}

void setTimeouts(long connectMs, long totalMs) {
    connectTimeoutMs = connectMs;
    totalTimeoutMs = totalMs;
}

} // namespace http
} // namespace tarn
