#pragma once

#include "core/Value.h"

#include <readerwriterqueue/readerwriterqueue.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarn {

// Mirrors every tracked event, on the thread that tracks it.
class AnalyticsListener {
public:
    virtual ~AnalyticsListener() = default;
    virtual void trackEvent(const std::string& name) = 0;
    virtual void trackEvent(const std::string& name, const std::map<std::string, Value>& parameters) = 0;
};

// Reports the installation, a session per run and the game's events to the analytics service from
// one worker thread; the game only queues events. The worker is detached and holds the client
// through a shared pointer, so the process may end while it waits on the network.
class AnalyticsClient : public std::enable_shared_from_this<AnalyticsClient> {
public:
    using Event = std::map<std::string, Value>;

    static constexpr const char* kDefaultServerUrl = "http://analytics.tallytown.invalid";

    // The game's client, made on first use with the default service address; never destroyed.
    static AnalyticsClient* instance();
    // A client of its own (tests make one per run they play); the installation file is looked up
    // now, on the calling thread.
    static std::shared_ptr<AnalyticsClient> create(const std::string& serverUrl = kDefaultServerUrl);

    // Set before start and only read afterwards.
    void setAppId(const std::string& value) { appId = value; }
    void setSecret(const std::string& value) { secret = value; }
    // The service's base address: scheme and host (and port), no trailing "/".
    void setServerUrl(const std::string& value) { serverUrl = value; }
    // The first pause after a failed registration; each further failure doubles it up to a minute.
    void setRetryPause(std::chrono::milliseconds first) { firstRetryPause = first; }

    // Starts the worker; later calls do nothing. A thread that cannot be made raises std::system_error.
    void start();
    bool isStarted() const { return started; }
    // Asks the worker to end at its next wait (a request in progress runs to its timeout). Call it
    // from the thread that tracks events.
    void stop();

    // Queues the event (its "name" entry, then the parameters, which may replace "name") without
    // blocking and tells the listeners. Only one thread may track events.
    void trackEvent(const std::string& name, const Event& parameters);
    void trackEvent(const std::string& name);
    void addListener(AnalyticsListener* listener);
    // Events queued and not yet taken by the worker.
    size_t queuedEvents() const { return queue.size_approx(); }

    // The installation file in the per-user data folder; found once and kept.
    std::string uidFilePath();
    void loadUid();
    void saveUid();
    std::string getUid();
    void setUid(const std::string& value);
    // Safe from any thread: the worker sets it while others may ask.
    std::string getSessionId() const;

    bool registerInstallation();
    bool verifyInstallation();
    bool registerSession();
    // Sends one event; false when it could not be delivered (it is not sent again).
    bool sendEvent(const Event& event);

    // The request body: a JSON object of the entries in key order, one per line.
    static std::string writeJson(const std::map<std::string, std::string>& entries);
    // Whether a service-issued identifier may go into a request path as it is.
    static bool isUsableId(const std::string& id);

    void workerLoop();

private:
    explicit AnalyticsClient(const std::string& serverUrl);
    static void threadEntry(std::shared_ptr<AnalyticsClient> client);

    // Sleeps for the pause unless a stop comes first; false when stopping.
    bool pause(std::chrono::milliseconds length);
    bool stopping() const { return stopRequested; }
    std::string installationUrl() const;

    std::string serverUrl;
    std::string appId;
    std::string secret;
    std::string uid;
    // Written by the worker only, read there without the lock; others read it under the lock.
    std::string sessionId;
    mutable std::mutex sessionMutex;
    std::string uidPath;
    std::chrono::milliseconds firstRetryPause{1000};

    bool started = false;
    std::atomic<bool> stopRequested{false};
    std::mutex pauseMutex;
    std::condition_variable pauseWake;

    moodycamel::BlockingReaderWriterQueue<Event> queue;
    std::vector<AnalyticsListener*> listeners;
};

} // namespace tarn
