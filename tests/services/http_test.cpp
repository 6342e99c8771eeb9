/*
 * Checks the tarn::http client in two ways. The HttpHeaders and HttpQuery tests call the header
 * parser and the query builder directly, with no connection. The HttpTest cases send real requests
 * to an HttpTestServer, whose replies are scripted as JSON routes, and then check the returned
 * Response or the requests that the server recorded. Timeouts and the body limit are settings of
 * the client as a whole, not of one request, so whatever changes them has to put them back for
 * later tests.
 */
#include "services/Http.h"

#include "services/HttpTestServer.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using tarn::http::Response;
using tarn_test::HttpTestServer;

// Timeouts short enough that a silent server costs a test about a second.
class HttpTest : public ::testing::Test {
protected:
    // The second value is the total time for a request, 1.5 s here, and several tests below rely
    // on it.
    void SetUp() override { tarn::http::setTimeouts(1000, 1500); }
    void TearDown() override { tarn::http::setTimeouts(10000, 30000); }
};

// The count includes the "." and ".." entries and the descriptor that opendir itself holds. These
// add the same amount to each call, so compare two results rather than reading one as an exact
// number.
size_t openDescriptors() {
    size_t count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder)) {
            ++count;
        }
        ::closedir(folder);
    }
    return count;
}

// Passes each line to the callback as one block of bytes, with the same Response as its target, so
// later lines add to what earlier ones left. The callback has to report the whole length as
// consumed.
Response feedHeaders(const std::vector<std::string>& lines) {
    Response response;
    // Taken by value because the callback is given a writable buffer, which a const element could
    // not supply.
    for (std::string line : lines) {
        EXPECT_EQ(tarn::http::headerCallback(line.data(), 1, line.size(), &response), line.size());
    }
    return response;
}

TEST(HttpHeaders, EachLineBecomesOneEntry) {
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"Content-Type: text/plain\r\n", "Content-Type", "text/plain"},
        {"X-Spaced:    bare value \r\n", "X-Spaced", "bare value"},
        {"\tX-Tabbed\t:\tv\t\r\n", "X-Tabbed", "v"},
        {"Location: http://host:80/a:b\r\n", "Location", "http://host:80/a:b"},
        {"X-Empty:\r\n", "X-Empty", ""},
        {": nameless\r\n", "", "nameless"},
        {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK", "present"},
        {"  HTTP/1.1 100 Continue \n", "HTTP/1.1 100 Continue", "present"},
    };
    for (const Case& each : cases) {
        Response response = feedHeaders({each.line});
        std::map<std::string, std::string> expected = {{each.name, each.value}};
        EXPECT_EQ(response.headers, expected) << each.line;
    }
    // Lines that are blank after trimming, like the one that ends a header block, add no entry.
    EXPECT_TRUE(feedHeaders({"\r\n", " \t\r\n"}).headers.empty());
    // A repeated name keeps the last value; the values are not joined.
    EXPECT_EQ(feedHeaders({"Set-Cookie: a=1\r\n", "Set-Cookie: b=2\r\n"}).headers.at("Set-Cookie"), "b=2");
}

TEST_F(HttpTest, ResponseHeadersComeFromTheWireIncludingInterimStatusLines) {
    HttpTestServer server(R"([{"path": "/raw", "raw":
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-Spaced:    bare value \r\nX-Colons: a:b: c\r\nX-Twice: first\r\nX-Twice: second\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"}])");

    Response response = tarn::http::get(server.url() + "/raw");

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "hello");
    // The whole map is compared, so an unexpected extra entry fails too. The interim and the final
    // status line each have an entry, while the status is the final 200.
    std::map<std::string, std::string> expected = {
        {"HTTP/1.1 100 Continue", "present"},
        {"HTTP/1.1 200 OK", "present"},
        {"X-Spaced", "bare value"},
        {"X-Colons", "a:b: c"},
        {"X-Twice", "second"},
        {"Content-Length", "5"},
        {"Connection", "close"},
    };
    EXPECT_EQ(response.headers, expected);
}

TEST_F(HttpTest, FailuresAreMappedToCodeAndText) {
    HttpTestServer server(R"([
        {"path": "/stall", "stall": true},
        {"path": "/cut", "raw": "HTTP/1.1 200 OK\r\nX-Seen: yes\r\nContent-Length: 100\r\n\r\npartial"},
        {"path": "/empty", "close": true}])");
    struct Case {
        std::string url;
        int status;
        const char* body;
    };
    // Only the timeout has a code and text of its own. A refused connection, a reply cut after 7
    // of its 100 announced bytes and a connection closed without a reply all give -1, and the
    // partial body gives way to the failure text.
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(tarn_test::closedPort()) + "/", -1, "Failed to query."},
        {server.url() + "/stall", 28, "Operation Timeout."},
        {server.url() + "/cut", -1, "Failed to query."},
        {server.url() + "/empty", -1, "Failed to query."},
    };
    for (const Case& each : cases) {
        Response response = tarn::http::get(each.url);
        EXPECT_EQ(response.status, each.status) << each.url;
        EXPECT_EQ(response.body, each.body) << each.url;
    }
    // Headers that arrived before the transfer broke are kept.
    EXPECT_EQ(tarn::http::get(server.url() + "/cut").headers.count("X-Seen"), 1u);
}

// A server that sends more than the client keeps, announced or not: the request is abandoned as a
// failure with a log line, and the next request goes through.
TEST_F(HttpTest, ABodyPastTheLimitAbandonsTheRequest) {
    // The lengths sit around the limits: 65536 equals the limit set below, and 4194305 is one byte
    // more than 4 MiB.
    HttpTestServer server(R"([
        {"path": "/endless", "flood": true},
        {"path": "/announced", "flood": true, "length": 104857600},
        {"path": "/past-default", "flood": true, "length": 4194305},
        {"path": "/at-limit", "flood": true, "length": 65536},
        {"path": "/ok", "body": "fine"}])");
    // The total timeout is 1.5 s: an endless body fails by the limit, or at the latest by the timeout.
    tarn::http::setBodyLimit(65536);
    for (const char* path : {"/endless", "/announced"}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStdout();
        Response response = tarn::http::get(server.url() + path);
        const std::string log = testing::internal::GetCapturedStdout();
        // A status of -1 rather than 28 shows that the limit ended the request, not the timeout.
        EXPECT_EQ(response.status, -1);
        EXPECT_EQ(response.body, "Failed to query.");
        EXPECT_NE(log.find("HTTP: the response of " + server.url() + path + " is larger than 65536 bytes"),
                  std::string::npos)
            << log;
    }
    // A body of exactly the limit is still accepted whole.
    Response atLimit = tarn::http::get(server.url() + "/at-limit");
    EXPECT_EQ(atLimit.status, 200);
    EXPECT_EQ(atLimit.body.size(), 65536u);

    // Restores the default for later tests, and the next request then checks that the default
    // limit is enforced as well.
    tarn::http::setBodyLimit(tarn::http::kDefaultBodyLimit);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tarn::http::get(server.url() + "/past-default").status, -1);
    testing::internal::GetCapturedStdout();
    Response next = tarn::http::get(server.url() + "/ok");
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, "fine");
}

TEST_F(HttpTest, AStalledServerIsAbandonedAndTheNextRequestGoesThrough) {
    HttpTestServer server(R"([{"path": "/stall", "stall": true}, {"path": "/ok", "body": "fine"}])");

    auto started = std::chrono::steady_clock::now();
    Response stalled = tarn::http::get(server.url() + "/stall");
    auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    Response next = tarn::http::get(server.url() + "/ok");

    EXPECT_EQ(stalled.status, 28);
    // Far above the 1.5 s timeout, to allow for a slow machine, yet below the 30 s that TearDown
    // sets.
    EXPECT_LT(waited.count(), 10000);
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, "fine");
}

TEST_F(HttpTest, GetSendsNoBodyAndNoHeadersOfItsOwnAndOtherMethodsAreGets) {
    HttpTestServer server(R"([{"path": "/.*", "body": "ok"}])");

    tarn::http::get(server.url() + "/a");
    // Any method name given here still goes out as a GET: the body is dropped, but the caller's
    // header is sent.
    tarn::http::request("PUT", server.url() + "/b", "ignored", {{"X-Extra", "1"}});

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.body, "");
        // Searching for the prefix catches both Content-Length and Content-Type.
        EXPECT_EQ(request.headers.find("Content-"), std::string::npos) << request.headers;
    }
    EXPECT_TRUE(requests[1].hasHeader("X-Extra: 1"));
}

TEST_F(HttpTest, PostSendsEveryByteOfTheBodyAndTheHeaders) {
    HttpTestServer server(R"([{"method": "POST", "path": "/p", "status": 201, "body": "made"}])");
    // The length is given because the literal holds a zero byte; without it the string would end
    // after "a". The six bytes are a, zero, b, a quote, a backslash and 0xff.
    const std::string body("a\0b\"\\\xff", 6);

    Response response =
        tarn::http::post(server.url() + "/p", body, {{"Accept", "application/json"}, {"X-B", "two words"}});

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, "made");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_TRUE(requests[0].hasHeader("Accept: application/json"));
    EXPECT_TRUE(requests[0].hasHeader("X-B: two words"));
}

TEST(HttpQuery, NamesAndValuesArePercentEncoded) {
    struct Case {
        std::map<std::string, std::string> parameters;
        const char* query;
    };
    // The map orders parameters by name, so b and a come out as a=1&b=2. A space becomes %20, a
    // plus sign %2B, and a non-ASCII character is encoded byte by byte. The question mark stays
    // without parameters, as does the equals sign after an empty value.
    const Case cases[] = {
        {{}, "http://h/p?"},
        {{{"b", "2"}, {"a", "1"}}, "http://h/p?a=1&b=2"},
        {{{"app_id", "A&B=C"}, {"secret", "x y+z"}}, "http://h/p?app_id=A%26B%3DC&secret=x%20y%2Bz"},
        {{{"k", "-._~09azAZ"}}, "http://h/p?k=-._~09azAZ"},
        {{{"k", "\xc3\xa9/?#%\n"}}, "http://h/p?k=%C3%A9%2F%3F%23%25%0A"},
        {{{"a b", ""}}, "http://h/p?a%20b="},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(tarn::http::buildQuery("http://h/p", each.parameters), each.query);
    }
}

TEST_F(HttpTest, AnEncodedQueryArrivesAsOneParameterPerName) {
    HttpTestServer server(R"([{"path": "/q", "body": "ok"}])");

    tarn::http::get(tarn::http::buildQuery(server.url() + "/q", {{"app_id", "A&B=C #"}, {"secret", "s"}}));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/q");
    // Unencoded, the & would start another parameter and the # would cut off the rest of the
    // query, secret included.
    EXPECT_EQ(requests[0].query, "app_id=A%26B%3DC%20%23&secret=s");
}

TEST_F(HttpTest, RequestsLeaveNoConnectionOpen) {
    // The server keeps connections alive, so a handle that is never released holds its socket.
    HttpTestServer server(R"([{"path": "/.*", "body": "ok"}])");
    // Descriptors that the first request opens once and keeps are thus already part of the
    // baseline.
    tarn::http::get(server.url() + "/warm-up");
    size_t before = openDescriptors();

    // With one socket left behind per request, the count would end 20 higher.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(tarn::http::post(server.url() + "/x", "{}", {}).status, 200);
    }

    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
