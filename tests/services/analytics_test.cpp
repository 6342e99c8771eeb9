/*
 * Runs the analytics client against local HTTP servers that answer by rules and record what they
 * receive, then checks the requests, the installation id file and the log. The client registers an
 * installation, or verifies the id it has stored, then opens a session under that id and sends its
 * queued events under both ids, so each step needs the answer to the one before. This happens on a
 * worker thread, which is why tests wait for the server to have seen a request before they look at
 * results. The data folder variable, the host names and the HTTP timeouts are process-wide; the
 * fixture sets them before a client starts and puts them back afterwards.
 */
#include "services/AnalyticsClient.h"

#include "core/HostInfo.h"
#include "services/Http.h"
#include "services/HttpTestServer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using tarn::AnalyticsClient;
using tarn::Value;
using tarn_test::HttpTestServer;
using tarn_test::RecordedRequest;
using Requests = std::vector<RecordedRequest>;
using namespace std::chrono_literals;

// Only a new registration posts here. Verifying a stored id uses a path under /installations/, so
// counting this path counts new installations.
const char* const kInstallation = "/api/v2/installation.json";

// The path must match in full. The query is recorded apart from it and does not take part.
size_t countPath(const Requests& requests, const std::string& path) {
    size_t count = 0;
    for (const auto& request : requests) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

bool isJsonRequest(const RecordedRequest& request) {
    return request.method == "POST" && request.hasHeader("Accept: application/json") &&
           request.hasHeader("Content-Type: application/json");
}

// Every client plays against its own server in its own data folder (the per-user folder itself, as
// without an application) on a platform of the test's naming; the workers are asked to end when the
// test does, and a worker still inside a request holds its own client until it returns.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied before setenv, which may invalidate the pointer getenv returned. An unset
        // variable is remembered, and later put back, as an empty one.
        oldDataHome = old ? old : "";
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
        tarn::HostInfo& host = tarn::HostInfo::instance();
        oldHost = {host.dataFolderName(), host.platformName(), host.deviceName()};
        host.set("", "test-platform", "test-device");
        // Far below the values TearDown puts back, so a server that stalls is given up on soon and
        // the client's retry comes within the test.
        tarn::http::setTimeouts(1000, 1500);
    }
    void TearDown() override {
        for (auto& client : clients) {
            client->stop();
        }
        tarn::http::setTimeouts(10000, 30000);
        tarn::HostInfo::instance().set(oldHost[0], oldHost[1], oldHost[2]);
        ::setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    }

    // Gives back a client that is not started, so a test can still queue events or change its
    // settings. The fixture keeps a share of it, so TearDown can stop it even when a failed
    // assertion has left the test early.
    std::shared_ptr<AnalyticsClient> makeClient(const std::string& url) {
        auto client = AnalyticsClient::create(url);
        client->setAppId("APP");
        client->setSecret("S3");
        // The first pause between attempts; it doubles with each failure.
        client->setRetryPause(100ms);
        clients.push_back(client);
        return client;
    }

    // Holds only while the data folder is the fixture's own. After caseFolder() the file lies in
    // that case's folder, and RunningCase carries its path.
    std::string uidFile() const { return folder.file("qx_analytics_uid"); }

    // The data folder of a table's case: the cases' clients run at once, each with an installation
    // file of its own. A client started after this call takes this folder.
    std::string caseFolder(size_t index) {
        const std::string path = folder.file("case" + std::to_string(index));
        ::mkdir(path.c_str(), 0700);
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
        return path;
    }

    // A table's case running: its server, its started client and its installation file.
    struct RunningCase {
        HttpTestServer server;
        std::shared_ptr<AnalyticsClient> client;
        std::string uidFile;
    };

    // Starts the cases of a table at once: for each, a server answering its rules and a client in a
    // data folder of its own whose installation file holds `stored`; `prepare` has each client
    // before it starts.
    std::vector<RunningCase>
    startAtOnce(const std::vector<std::pair<std::string, std::string>>& rulesAndStored,
                const std::function<void(AnalyticsClient&)>& prepare = {}) {
        std::vector<RunningCase> running;
        for (const auto& [rules, stored] : rulesAndStored) {
            HttpTestServer server(rules);
            // The number of cases already running is the index of this one, which keeps the
            // folders apart.
            const std::string uid = caseFolder(running.size()) + "/qx_analytics_uid";
            // Written before start(), because the worker looks for a stored id when it begins.
            tarn_test::writeBytes(uid, stored);
            auto client = makeClient(server.url());
            if (prepare) {
                prepare(*client);
            }
            client->start();
            // The client is already talking to this server, so moving the server must leave it
            // answering at the same URL.
            running.push_back({std::move(server), client, uid});
        }
        return running;
    }

    tarn_test::TempFolder folder;
    std::string oldDataHome;
    std::array<std::string, 3> oldHost;
    std::vector<std::shared_ptr<AnalyticsClient>> clients;
};

// A verification counts as confirmed when the answer is the id itself, which is why the GET rule
// returns U1. A first run has no stored id and never reaches that rule.
const char* const kHappyService = R"([
    {"method": "POST", "path": "/api/v2/installation.json", "body": "U1"},
    {"method": "GET", "path": "/api/v2/installations/U1.json", "body": "U1"},
    {"method": "POST", "path": "/api/v2/installations/U1/sessions.json", "body": "S1"},
    {"method": "POST", "path": "/api/v2/installations/U1/sessions/S1/events.json", "body": ""}])";

TEST_F(AnalyticsTest, FirstRunRegistersKeepsTheIdOpensASessionAndSendsEveryEventAsJson) {
    HttpTestServer server(kHappyService);
    auto client = makeClient(server.url());
    // 36 bytes, of which the last, 0xff, cannot occur in UTF-8. It arrives as the replacement
    // character EF BF BD, so the text expected below has 35 + 3 = 38 bytes.
    const std::string awkward = std::string("say \"hi\" \\ back\nnext\ttab \x01\x1f end \xc3\xa9 \xff", 36);
    // These events are tracked before start() and wait in the queue until there is a session to
    // send them under.
    client->trackEvent("level_start", {{"level", Value(3)}, {"mode", Value("timed")}});
    client->trackEvent("quote", {{"text", Value(awkward)}});
    // A parameter called "name" takes the place of the event's own name, so this one arrives as
    // "renamed".
    client->trackEvent("ignored", {{"name", Value("renamed")}});
    client->trackEvent("plain");

    client->start();
    const std::string events = "/api/v2/installations/U1/sessions/S1/events.json";
    ASSERT_TRUE(server.waitFor([&](const Requests& requests) { return countPath(requests, events) == 4; }));

    auto requests = server.requests();
    // One registration, one session and four events.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].path, kInstallation);
    EXPECT_TRUE(isJsonRequest(requests[0])) << requests[0].headers;
    // Compared as raw text to pin the layout: one entry per line, in the key order of the map.
    // Only the registration carries the device and the platform.
    EXPECT_EQ(requests[0].body,
              "{\n\"app_id\": \"APP\",\n\"device\": \"test-device\",\n\"platform\": \"test-platform\",\n"
              "\"secret\": \"S3\"}\n");
    EXPECT_EQ(tarn_test::readBytes(uidFile()), "U1");
    EXPECT_EQ(client->uidFilePath(), uidFile());

    EXPECT_EQ(requests[1].path, "/api/v2/installations/U1/sessions.json");
    EXPECT_TRUE(isJsonRequest(requests[1]));
    EXPECT_EQ(requests[1].json, (std::map<std::string, std::string>{{"app_id", "APP"}, {"secret", "S3"}}));

    // Values arrive as strings whatever their type was: the integer 3 becomes "3".
    const std::map<std::string, std::string> expected[] = {
        {{"app_id", "APP"}, {"secret", "S3"}, {"name", "level_start"}, {"level", "3"}, {"mode", "timed"}},
        {{"app_id", "APP"},
         {"secret", "S3"},
         {"name", "quote"},
         {"text", std::string("say \"hi\" \\ back\nnext\ttab \x01\x1f end \xc3\xa9 \xef\xbf\xbd", 38)}},
        {{"app_id", "APP"}, {"secret", "S3"}, {"name", "renamed"}},
        {{"app_id", "APP"}, {"secret", "S3"}, {"name", "plain"}},
    };
    for (size_t i = 0; i < 4; ++i) {
        // The first two requests are the registration and the session; the events follow in the
        // order they were tracked.
        const RecordedRequest& event = requests[2 + i];
        EXPECT_EQ(event.path, events);
        EXPECT_TRUE(isJsonRequest(event));
        EXPECT_TRUE(event.jsonObject) << event.body;
        EXPECT_EQ(event.json, expected[i]) << event.body;
    }
}

TEST(AnalyticsJson, EveryBodyIsValidJsonWhateverItsText) {
    struct Case {
        std::map<std::string, std::string> entries;
        std::string json;
    };
    const Case cases[] = {
        {{}, "{\n}\n"},
        {{{"b", "2"}, {"a", "1"}}, "{\n\"a\": \"1\",\n\"b\": \"2\"}\n"},
        {{{"q\"k", "say \"hi\""}}, "{\n\"q\\\"k\": \"say \\\"hi\\\"\"}\n"},
        {{{"k", "C:\\dir\\"}}, "{\n\"k\": \"C:\\\\dir\\\\\"}\n"},
        {{{"k", std::string("\n\r\t\x01\x1f\0", 6)}},
         "{\n\"k\": \"\\u000a\\u000d\\u0009\\u0001\\u001f\\u0000\"}\n"},
        {{{"k", "\x7f ~ / caf\xc3\xa9 \xf0\x9f\x98\x80"}},
         "{\n\"k\": \"\x7f ~ / caf\xc3\xa9 \xf0\x9f\x98\x80\"}\n"},
        // Bytes that are not UTF-8: stray, cut short, overlong, a surrogate, beyond U+10FFFF.
        {{{"k", "a\xff"
                "b\xc3"}},
         "{\n\"k\": \"a\\ufffdb\\ufffd\"}\n"},
        {{{"k", "\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80"}},
         "{\n\"k\": \"\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd\\ufffd\"}\n"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(AnalyticsClient::writeJson(each.entries), each.json);
    }
}

TEST_F(AnalyticsTest, SecondRunVerifiesTheStoredIdAndMakesNoNewInstallation) {
    HttpTestServer server(kHappyService);
    auto first = makeClient(server.url());
    first->start();
    // Two requests are the registration and the session. The second client depends on U1 being in
    // the file by now.
    ASSERT_TRUE(server.waitFor([](const Requests& r) { return r.size() == 2; }));
    first->stop();

    auto second = makeClient(server.url());
    second->setAppId("A&B C");
    second->start();
    ASSERT_TRUE(server.waitFor([](const Requests& r) { return r.size() == 4; }));
    // The server has the request before the client has the answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // If the deadline passes, the loop just ends and the check of the session id below reports the
    // failure.
    while (second->getSessionId().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    auto requests = server.requests();
    EXPECT_EQ(countPath(requests, kInstallation), 1u);
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[2].path, "/api/v2/installations/U1.json");
    // The & and the space of "A&B C" must be percent-encoded; a bare & would end app_id after "A"
    // and begin another parameter.
    EXPECT_EQ(requests[2].query, "app_id=A%26B%20C&secret=S3");
    EXPECT_EQ(requests[2].body, "");
    EXPECT_EQ(requests[3].path, "/api/v2/installations/U1/sessions.json");
    EXPECT_EQ(second->getSessionId(), "S1");
    EXPECT_EQ(tarn_test::readBytes(uidFile()), "U1");
}

// The stored id U7 is put to the service, which answers the first verification(s) as the case says
// and then confirms it; a new installation would be U9. The cases run at once.
TEST_F(AnalyticsTest, OnlyAServiceThatDisownsTheIdLosesIt) {
    struct Case {
        const char* name;
        // Stands ahead of the confirming rule and is used up after "times" answers, so later
        // verifications are told U7.
        const char* firstAnswers; // rules for the first verifications
        const char* kept;         // the id at the end
    };
    // The first three are answers that deny the id: a 404, another id, or even the right one with
    // a line end after it. The last three say nothing about the id, since no usable answer came or
    // the service reported its own trouble, so the client has to keep U7 and ask again.
    const Case cases[] = {
        {"unknown", R"({"path": "/api/v2/installations/U7.json", "status": 404, "times": 1})", "U9"},
        {"other id", R"({"path": "/api/v2/installations/U7.json", "body": "U8", "times": 1})", "U9"},
        {"line end", R"({"path": "/api/v2/installations/U7.json", "body": "U7\n", "times": 1})", "U9"},
        {"no connection", R"({"path": "/api/v2/installations/U7.json", "close": true, "times": 2})", "U7"},
        {"silent", R"({"path": "/api/v2/installations/U7.json", "stall": true, "times": 1})", "U7"},
        {"unwell", R"({"path": "/api/v2/installations/U7.json", "status": 503, "times": 2})", "U7"},
    };
    std::vector<std::pair<std::string, std::string>> rules;
    for (const Case& each : cases) {
        // U[79] lets a session open under either id, so the id seen at the end is the client's
        // choice and not forced by the rules.
        rules.push_back({std::string("[") + each.firstAnswers + R"(,
            {"path": "/api/v2/installations/U7.json", "body": "U7"},
            {"path": "/api/v2/installation.json", "body": "U9"},
            {"path": "/api/v2/installations/U[79]/sessions.json", "body": "S1"}])",
                         "U7"});
    }
    std::vector<RunningCase> running = startAtOnce(rules);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& each = cases[i];
        SCOPED_TRACE(each.name);
        // No event is queued, so opening the session is the last request expected, and by then the
        // id is settled.
        ASSERT_TRUE(running[i].server.waitFor([](const Requests& r) {
            return !r.empty() && r.back().path.find("/sessions.json") != std::string::npos;
        }));
        running[i].client->stop();

        EXPECT_EQ(tarn_test::readBytes(running[i].uidFile), each.kept);
        auto requests = running[i].server.requests();
        EXPECT_EQ(requests.back().path, std::string("/api/v2/installations/") + each.kept + "/sessions.json");
        // Keeping U7 must not cost a registration, and losing it must cost exactly one, even after
        // several verifications.
        EXPECT_EQ(countPath(requests, kInstallation), std::string(each.kept) == "U9" ? 1u : 0u);
    }
}

// Identifiers from the service go into paths only when they are plain: anything else counts as a
// failed request and is asked for again. The cases run at once.
TEST_F(AnalyticsTest, IdsThatCannotGoIntoAPathAreNeverUsed) {
    struct Case {
        const char* name;
        std::string stored;
        std::string installation;
        std::string session;
    };
    const std::string tooLong(129, 'u');
    // The texts are pasted into JSON rules, where the backslash and n after U1 turn into a real
    // line end. In the last case the unusable id comes from the file, so the client registers anew
    // without trying to verify it.
    const Case cases[] = {
        {"empty installation", "", "", "S1"},
        {"slash", "", "a/b", "S1"},
        {"line end", "", "U1\\n", "S1"},
        {"dot dot", "", "../x", "S1"},
        {"query", "", "x?y=1", "S1"},
        {"too long", "", tooLong, "S1"},
        {"session with slash", "", "U1", "S/../x"},
        {"empty session", "", "U1", ""},
        {"stored slash", "a/b", "U1", "S1"},
    };
    std::vector<std::pair<std::string, std::string>> rules;
    for (const Case& each : cases) {
        // Each doubtful id is given out once and then replaced by a good one, so every case can
        // end at U1 and S1. The events rule accepts any path, so an event sent under a bad id
        // would be answered like a good one and show up in the check of the paths.
        rules.push_back({R"([
            {"path": "/api/v2/installation.json", "body": ")" +
                             each.installation + R"(", "times": 1},
            {"path": "/api/v2/installation.json", "body": "U1"},
            {"path": "/api/v2/installations/U1/sessions.json", "body": ")" +
                             each.session + R"(", "times": 1},
            {"path": "/api/v2/installations/U1/sessions.json", "body": "S1"},
            {"path": ".*/events.json", "body": ""}])",
                         each.stored});
    }
    std::vector<RunningCase> running =
        startAtOnce(rules, [](AnalyticsClient& client) { client.trackEvent("e"); });
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(running[i].server.waitFor([](const Requests& r) {
            return countPath(r, "/api/v2/installations/U1/sessions/S1/events.json") == 1;
        }));
        running[i].client->stop();

        EXPECT_EQ(tarn_test::readBytes(running[i].uidFile), "U1");
        // Looks at every request and not just the last, since a bad id may have been used before
        // the client recovered.
        for (const auto& request : running[i].server.requests()) {
            EXPECT_TRUE(request.path == kInstallation ||
                        request.path == "/api/v2/installations/U1/sessions.json" ||
                        request.path == "/api/v2/installations/U1/sessions/S1/events.json")
                << request.path;
        }
    }
}

// Standard output, where the client logs, goes to a file while this lives; the file can be read as
// it grows.
class StdoutToFile {
public:
    explicit StdoutToFile(std::string path) : path(std::move(path)) {
        // Text still in the buffer belongs to the old output and would otherwise land in the file.
        std::fflush(stdout);
        // Keeps the real standard output open under another descriptor, so the destructor can put
        // it back.
        saved = ::dup(1);
        // The parameter has been moved from by now, so the member has to be named explicitly.
        const int file = ::open(this->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 1);
        ::close(file);
    }
    ~StdoutToFile() {
        // Pushes the last buffered lines into the file before descriptor 1 points back to the real
        // output.
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StdoutToFile(const StdoutToFile&) = delete;
    StdoutToFile& operator=(const StdoutToFile&) = delete;

    // Reads the whole file again at each call, so it sees what has been flushed up to then.
    size_t linesStartingWith(const std::string& start) const {
        std::istringstream lines(tarn_test::readBytes(path));
        size_t count = 0;
        for (std::string line; std::getline(lines, line);) {
            // rfind from position 0 can match only at the start of the line, so the same text
            // further along is not counted.
            count += line.rfind(start, 0) == 0 ? 1 : 0;
        }
        return count;
    }

private:
    std::string path;
    int saved = -1;
};

// The first pause is 100 ms and doubles: the fifth attempt comes 100 + 200 + 400 + 800 ms after the
// first at the earliest, however slow the machine. A fixed pause would make it in 400 ms, no pause at
// once. (A slow machine only makes attempts later, never sooner.) Cases run two at a time: the one
// counted in the log beside the one whose client logs no failed registration.
TEST_F(AnalyticsTest, AnUnreachableOrRefusingServiceIsAskedAgainAfterGrowingPauses) {
    struct Case {
        const char* name;
        std::string rules;
        // Null for the case counted in the log; attempts() never reads it there.
        const char* askedPath;
    };
    const Case cases[] = {
        // Counted in the log: nothing records the attempts.
        {"nothing listening", "", nullptr},
        {"connection dropped", R"([{"path": ".*", "close": true}])", kInstallation},
        {"installation refused", R"([{"path": ".*", "status": 500}])", kInstallation},
        {"session refused",
         R"([{"path": "/api/v2/installation.json", "body": "U1"}, {"path": ".*", "status": 500}])",
         "/api/v2/installations/U1/sessions.json"},
    };
    const std::vector<std::vector<size_t>> rounds = {{0, 3}, {1, 2}};
    constexpr size_t kAttempts = 5;
    const auto kEarliest = 1500ms;
    std::vector<std::string> rules;
    // Case 0 has no server, so the server of case i is servers[i - 1] throughout.
    for (size_t i = 1; i < std::size(cases); ++i) {
        rules.push_back(cases[i].rules);
    }
    std::vector<HttpTestServer> servers;
    for (const std::string& each : rules) {
        servers.emplace_back(each);
    }
    for (const std::vector<size_t>& round : rounds) {
        std::unique_ptr<StdoutToFile> log;
        std::vector<std::shared_ptr<AnalyticsClient>> roundClients;
        std::vector<std::chrono::steady_clock::time_point> started;
        for (size_t i : round) {
            if (i == 0) {
                log = std::make_unique<StdoutToFile>(folder.file("log"));
                // Nothing listens on this port, so connecting fails and no server can count the
                // attempts.
                roundClients.push_back(
                    makeClient("http://127.0.0.1:" + std::to_string(tarn_test::closedPort())));
            } else {
                roundClients.push_back(makeClient(servers[i - 1].url()));
            }
        }
        // The log exists only in the round that contains case 0, and it is read only for that
        // case.
        auto attempts = [&](size_t i) {
            return i == 0 ? log->linesStartingWith("registerInstallation failed")
                          : countPath(servers[i - 1].requests(), cases[i].askedPath);
        };

        for (size_t at = 0; at < round.size(); ++at) {
            // Set just before this client starts, so that it takes this folder. No id file is
            // written there, so each client begins by registering.
            caseFolder(round[at]);
            // Taken before start(), while the end is taken after the count. Both err towards a
            // longer interval, so a slow machine cannot make a correct client look too quick.
            started.push_back(std::chrono::steady_clock::now());
            roundClients[at]->start();
        }
        std::vector<std::chrono::steady_clock::time_point> seen(round.size());
        std::vector<size_t> made(round.size(), 0);
        const auto deadline = started.front() + 2min;
        for (size_t waiting = round.size(); waiting > 0 && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(10ms);
            waiting = 0;
            for (size_t at = 0; at < round.size(); ++at) {
                // Once a case has reached five attempts it is left alone, so seen keeps the time
                // at which the fifth was first noticed and not the time the slower case finished.
                if (made[at] < kAttempts) {
                    made[at] = attempts(round[at]);
                    seen[at] = std::chrono::steady_clock::now();
                    waiting += made[at] < kAttempts ? 1 : 0;
                }
            }
        }
        for (auto& client : roundClients) {
            client->stop();
        }
        // Standard output goes back before the checks, so a failure message reaches the console
        // and not the log file.
        log.reset();

        for (size_t at = 0; at < round.size(); ++at) {
            SCOPED_TRACE(cases[round[at]].name);
            ASSERT_GE(made[at], kAttempts) << "asked again too seldom";
            EXPECT_GE(seen[at] - started[at], kEarliest) << "asked again too soon";
        }
    }
}

// Several listeners write into one vector that belongs to the test, so the order in which they are
// called shows as well. The vector must outlive them.
class RecordingListener : public tarn::AnalyticsListener {
public:
    RecordingListener(std::vector<std::string>& calls, const char* tag) : calls(calls), tag(tag) {}
    void trackEvent(const std::string& name) override { calls.push_back(tag + (": " + name)); }
    void trackEvent(const std::string& name, const std::map<std::string, Value>& parameters) override {
        calls.push_back(tag + (": " + name + " with " + std::to_string(parameters.size())));
    }

private:
    std::vector<std::string>& calls;
    std::string tag;
};

// On Linux /proc/self/task holds one entry per thread of the process; the entries for the folder
// and its parent begin with a dot and are skipped.
size_t threadCount() {
    size_t count = 0;
    if (DIR* folder = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(folder)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(folder);
    }
    return count;
}

TEST_F(AnalyticsTest, AClientNeverStartedSendsNothingStartsNoThreadAndStillTellsItsListeners) {
    HttpTestServer server(kHappyService);
    // Counted after the server is up, so that only the client could add a thread.
    size_t threadsBefore = threadCount();
    auto client = makeClient(server.url());
    std::vector<std::string> calls;
    RecordingListener first(calls, "first");
    RecordingListener second(calls, "second");
    client->addListener(&first);
    client->addListener(&second);

    client->trackEvent("a");
    client->trackEvent("b", {{"x", Value(1)}, {"y", Value(2)}});
    // Sending nothing can only be shown by waiting: this gives a worker, if one had been started,
    // time to reach the server.
    std::this_thread::sleep_for(300ms);

    EXPECT_FALSE(client->isStarted());
    // Not an exact match, because a worker left from an earlier test may end in the meantime and
    // lower the number.
    EXPECT_LE(threadCount(), threadsBefore);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(client->queuedEvents(), 2u);
    // Both listeners hear an event, in the order they were added, before the next event is told.
    // The event without parameters comes through the one-argument overload.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"first: a", "second: a", "first: b with 2", "second: b with 2"}));
}

TEST_F(AnalyticsTest, AReplacedIdFileIsNeverSeenHalfWritten) {
    // The file is replaced by a new one, so a reader of the old file still sees it whole.
    tarn_test::writeBytes(uidFile(), "OLD-ID");
    auto client = makeClient("http://127.0.0.1:1");
    // Opened before the change and read after it. The open stream stays with the old file when a
    // new one takes over its name; rewriting the file in place would show here as missing or mixed
    // text.
    std::ifstream oldFile(uidFile(), std::ios::binary);

    client->setUid("U1");

    std::string seen((std::istreambuf_iterator<char>(oldFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "OLD-ID");
    EXPECT_EQ(tarn_test::readBytes(uidFile()), "U1");

    client->setUid("");
    // An empty id empties the file but does not remove it.
    EXPECT_TRUE(std::ifstream(uidFile()).good());
    EXPECT_EQ(tarn_test::readBytes(uidFile()), "");
}

TEST_F(AnalyticsTest, TheGameEndsCleanlyWhileTheWorkerWaitsOnTheNetwork) {
    // Long timeouts, so the worker is still held inside its request when the process exits and has
    // not already given up.
    tarn::http::setTimeouts(10000, 30000);
    HttpTestServer server(R"([{"path": ".*", "stall": true}])", 20);
    // The block runs in a child process, since std::exit ends it. It uses the process-wide client
    // and waits until the server has a request, so the worker is surely on the network when exit
    // begins to destroy static objects. Exit code 0 shows that this went through without a crash.
    EXPECT_EXIT(
        {
            AnalyticsClient* client = AnalyticsClient::instance();
            client->setServerUrl(server.url());
            client->start();
            server.waitFor([](const Requests& r) { return !r.empty(); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
