#include "services/AnalyticsClient.h"

#include "core/ByteBuffer.h"
#include "core/HostInfo.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "services/Http.h"

#include <algorithm>
#include <thread>

namespace tarn {

namespace {

constexpr std::chrono::milliseconds kLongestRetryPause{60000};
constexpr size_t kLongestId = 128;

// Never destroyed: the detached worker may still be reading them while the process ends.
const std::map<std::string, std::string>& jsonHeaders() {
    static const auto* headers = new std::map<std::string, std::string>{{"Accept", "application/json"},
                                                                        {"Content-Type", "application/json"}};
    return *headers;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the bytes there are not one
// (overlong forms, surrogates and code points beyond U+10FFFF included).
size_t utf8SequenceLength(const std::string& text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

// A JSON string's contents. Event texts come from anywhere in the game, so every byte that JSON
// does not allow as it is gets escaped, and bytes that are not UTF-8 become U+FFFD: the service
// must always get a document it can parse.
std::string jsonEscaped(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (size_t at = 0; at < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte == '"' || byte == '\\') {
            escaped += '\\';
            escaped += static_cast<char>(byte);
            ++at;
        } else if (byte < 0x20) {
            escaped += "\\u00";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0f];
            ++at;
        } else if (byte < 0x80) {
            escaped += static_cast<char>(byte);
            ++at;
        } else if (size_t length = utf8SequenceLength(text, at)) {
            escaped.append(text, at, length);
            at += length;
        } else {
            escaped += "\\ufffd";
            ++at;
        }
    }
    return escaped;
}

// Whether a refused request says something about the identifier, as opposed to the network or the
// service being unwell for a while: only then may the stored installation be given up.
bool isTransientFailure(int status) {
    return status < 100 || status >= 500 || status == 408 || status == 429;
}

} // namespace

AnalyticsClient* AnalyticsClient::instance() {
    // Held for ever: the worker may still be running while the process ends.
    static std::shared_ptr<AnalyticsClient>* client = new std::shared_ptr<AnalyticsClient>(create());
    return client->get();
}

std::shared_ptr<AnalyticsClient> AnalyticsClient::create(const std::string& serverUrl) {
    return std::shared_ptr<AnalyticsClient>(new AnalyticsClient(serverUrl));
}

AnalyticsClient::AnalyticsClient(const std::string& serverUrl) : serverUrl(serverUrl) {}

void AnalyticsClient::start() {
    if (started) {
        log("AnalyticsClient: already started");
        return;
    }
    // Looked up here, on the game's thread: the worker must not read the environment or the
    // application while the game may change them.
    uidFilePath();
    // libcurl's global set-up, too: it must not run beside other threads, and the handlers it
    // registers for the process's exit are then made before the worker starts, not while it runs.
    http::prepare();
    std::thread worker(&AnalyticsClient::threadEntry, shared_from_this());
    // Detached, so that ending the game never waits for, nor trips over, a request in progress.
    worker.detach();
    started = true;
}

void AnalyticsClient::stop() {
    stopRequested = true;
    { std::lock_guard<std::mutex> lock(pauseMutex); }
    pauseWake.notify_all();
    if (started) {
        // An empty event only wakes the worker from its wait on the queue.
        queue.enqueue(Event());
    }
}

void AnalyticsClient::threadEntry(std::shared_ptr<AnalyticsClient> client) {
    client->workerLoop();
}

bool AnalyticsClient::pause(std::chrono::milliseconds length) {
    std::unique_lock<std::mutex> lock(pauseMutex);
    pauseWake.wait_for(lock, length, [this] { return stopping(); });
    return !stopping();
}

void AnalyticsClient::trackEvent(const std::string& name, const Event& parameters) {
    Event event;
    event["name"] = Value(name);
    for (const auto& [key, value] : parameters) {
        event[key] = value;
    }
    queue.enqueue(event);
    for (AnalyticsListener* listener : listeners) {
        listener->trackEvent(name, parameters);
    }
}

void AnalyticsClient::trackEvent(const std::string& name) {
    Event event;
    event["name"] = Value(name);
    queue.enqueue(event);
    for (AnalyticsListener* listener : listeners) {
        listener->trackEvent(name);
    }
}

void AnalyticsClient::addListener(AnalyticsListener* listener) {
    listeners.push_back(listener);
}

std::string AnalyticsClient::uidFilePath() {
    if (uidPath.empty()) {
        uidPath = HostInfo::instance().dataFolderPath() + "/qx_analytics_uid";
    }
    return uidPath;
}

void AnalyticsClient::loadUid() {
    uid = readFileToString(uidFilePath());
}

void AnalyticsClient::saveUid() {
    // Replaced as a whole, never truncated first: an installation id half written by a crash would
    // count as a new installation.
    ByteBuffer bytes;
    if (!uid.empty()) {
        bytes = ByteBuffer(uid.data(), uid.size());
    }
    bytes.writeFile(uidFilePath());
}

std::string AnalyticsClient::getUid() {
    if (uid.empty()) {
        loadUid();
    }
    return uid;
}

void AnalyticsClient::setUid(const std::string& value) {
    uid = value;
    saveUid();
}

bool AnalyticsClient::isUsableId(const std::string& id) {
    if (id.empty() || id.size() > kLongestId) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '~' || c == '-';
    });
}

std::string AnalyticsClient::installationUrl() const {
    return serverUrl + "/api/v2/installations/" + uid;
}

bool AnalyticsClient::registerInstallation() {
    HostInfo& host = HostInfo::instance();
    std::string body = writeJson({{"app_id", appId},
                                  {"device", host.deviceName()},
                                  {"platform", host.platformName()},
                                  {"secret", secret}});
    http::Response response = http::post(serverUrl + "/api/v2/installation.json", body, jsonHeaders());
    if (response.status != 200) {
        log("registerInstallation failed (%d)", response.status);
        return false;
    }
    if (!isUsableId(response.body)) {
        log("registerInstallation: the service gave an id that cannot be used");
        return false;
    }
    setUid(response.body);
    log("registerInstallation OK");
    return true;
}

bool AnalyticsClient::verifyInstallation() {
    if (getUid().empty()) {
        return false;
    }
    if (!isUsableId(uid)) {
        // It could never be verified: asking for a new one is the only way on.
        log("verifyInstallation: the stored id cannot be used; registering anew");
        setUid(std::string());
        return false;
    }
    http::Response response =
        http::get(http::buildQuery(installationUrl() + ".json", {{"app_id", appId}, {"secret", secret}}));
    if (response.status == 200 && response.body == uid) {
        log("verifyInstallation OK");
        return true;
    }
    if (isTransientFailure(response.status)) {
        log("verifyInstallation failed (%d); keeping the installation id", response.status);
        return false;
    }
    log("verifyInstallation: the service does not know this installation (%d)", response.status);
    setUid(std::string());
    return false;
}

std::string AnalyticsClient::getSessionId() const {
    std::lock_guard<std::mutex> lock(sessionMutex);
    return sessionId;
}

bool AnalyticsClient::registerSession() {
    if (!isUsableId(getUid())) {
        return false;
    }
    std::string body = writeJson({{"app_id", appId}, {"secret", secret}});
    http::Response response = http::post(installationUrl() + "/sessions.json", body, jsonHeaders());
    if (response.status != 200 || !isUsableId(response.body)) {
        log("registerSession failed (%d)", response.status);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        sessionId = response.body;
    }
    log("registerSession OK");
    return true;
}

bool AnalyticsClient::sendEvent(const Event& event) {
    if (!isUsableId(getUid()) || !isUsableId(sessionId)) {
        log("error sending event");
        return false;
    }
    std::map<std::string, std::string> entries = {{"app_id", appId}, {"secret", secret}};
    for (const auto& [key, value] : event) {
        entries[key] = value.toString();
    }
    http::Response response = http::post(installationUrl() + "/sessions/" + sessionId + "/events.json",
                                         writeJson(entries), jsonHeaders());
    if (response.status != 200) {
        log("error sending event");
        return false;
    }
    return true;
}

std::string AnalyticsClient::writeJson(const std::map<std::string, std::string>& entries) {
    std::string json = "{\n";
    bool first = true;
    for (const auto& [key, value] : entries) {
        if (!first) {
            json += ",\n";
        }
        first = false;
        json += "\"" + jsonEscaped(key) + "\": \"" + jsonEscaped(value) + "\"";
    }
    json += "}\n";
    return json;
}

void AnalyticsClient::workerLoop() {
    // Installation. A service that cannot be reached, or refuses, is asked again after a pause that
    // doubles each time: the worker must not spin while the player is offline.
    std::chrono::milliseconds retryPause = firstRetryPause;
    while (!stopping()) {
        bool verifying = !getUid().empty();
        bool succeeded = verifying ? verifyInstallation() : registerInstallation();
        if (succeeded && !getUid().empty()) {
            break;
        }
        if (verifying && getUid().empty()) {
            // The service disowned the stored id: register a new one straight away.
            continue;
        }
        if (!pause(retryPause)) {
            return;
        }
        retryPause = std::min(retryPause * 2, kLongestRetryPause);
    }

    retryPause = firstRetryPause;
    while (!stopping() && !registerSession()) {
        if (!pause(retryPause)) {
            return;
        }
        retryPause = std::min(retryPause * 2, kLongestRetryPause);
    }

    while (!stopping()) {
        Event event;
        queue.wait_dequeue(event);
        if (stopping()) {
            return;
        }
        if (!event.empty()) {
            sendEvent(event);
        }
    }
}

} // namespace tarn
