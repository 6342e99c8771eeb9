#pragma once

// A real HTTP server for the HTTP and analytics tests: tests/support/http_test_server.py, run with
// the system's Python on 127.0.0.1 and a free port, answering from a script of rules and recording
// every request. It ends by itself after its lifetime; the destructor ends it sooner.

#include "core/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarn_test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;
    std::string headers; // "Name: value" lines as the server read them
    std::string body;
    bool jsonObject = false;
    std::map<std::string, std::string> json; // the body's keys and (string) values

    bool hasHeader(const std::string& line) const {
        std::istringstream lines(headers);
        for (std::string each; std::getline(lines, each);) {
            if (each == line) {
                return true;
            }
        }
        return false;
    }
};

class HttpTestServer {
public:
    // `rules` is the JSON list of rules described at the top of the script.
    explicit HttpTestServer(const std::string& rules, int lifetimeSeconds = 60) {
        writeBytes(folder.file("script.json"), rules);
        const char* source = std::getenv("TARN_SOURCE_DIR");
        std::string script = std::string(source ? source : ".") + "/tests/support/http_test_server.py";
        std::vector<std::string> arguments = {"/usr/bin/python3",         script,
                                              folder.file("script.json"), folder.file("record"),
                                              folder.file("port"),        std::to_string(lifetimeSeconds)};
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid = -1;
            ADD_FAILURE() << "could not start the test server";
            return;
        }
        // A generous minute for Python to start on a busy machine; a server that ended is not waited for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        int status = 0;
        while (port.empty() && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            port = readBytes(folder.file("port"));
        }
        EXPECT_FALSE(port.empty()) << "the test server did not start listening";
    }

    ~HttpTestServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + port; }

    std::vector<RecordedRequest> requests() const {
        std::vector<RecordedRequest> found;
        std::istringstream lines(readBytes(folder.file("record")));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::vector<std::string> parts;
            for (std::string field; fields >> field;) {
                parts.push_back(field);
            }
            if (parts.size() < 6) {
                continue;
            }
            RecordedRequest request;
            request.method = unhex(parts[0]);
            request.path = unhex(parts[1]);
            request.query = unhex(parts[2]);
            request.headers = unhex(parts[3]);
            request.body = unhex(parts[4]);
            request.jsonObject = parts[5] == "1";
            for (size_t i = 6; i + 1 < parts.size(); i += 2) {
                request.json[unhex(parts[i])] = unhex(parts[i + 1]);
            }
            found.push_back(request);
        }
        return found;
    }

    // Polls the record until the condition holds or the time is up; true when it held.
    bool waitFor(const std::function<bool(const std::vector<RecordedRequest>&)>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (condition(requests())) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition(requests());
    }

private:
    static std::string unhex(const std::string& field) {
        if (field == "-") {
            return std::string();
        }
        std::string bytes;
        for (size_t i = 0; i + 1 < field.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(field.substr(i, 2), nullptr, 16));
        }
        return bytes;
    }

    TempFolder folder;
    pid_t pid = -1;
    std::string port;
};

// A port on 127.0.0.1 where nothing listens (bound for a moment, then given back).
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

} // namespace tarn_test
