#pragma once

// A real HTTP server for the HTTP and analytics tests: tests/support/http_test_server.py, run with
// the system's Python on 127.0.0.1 and a free port, answering from a script of rules and recording
// every request. It ends by itself after its lifetime; the destructor ends it sooner. The servers of a
// table's cases share one Python process (HttpTestServer::several), each on a port of its own: Python
// takes as long to start as a case takes to run.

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
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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
    explicit HttpTestServer(const std::string& rules, int lifetimeSeconds = 60)
        : process(std::make_shared<Process>(std::vector<std::string>{rules}, lifetimeSeconds)) {}

    // A server for each list of rules, in their order, all in one process.
    static std::vector<HttpTestServer> several(const std::vector<std::string>& rules,
                                               int lifetimeSeconds = 60) {
        auto process = std::make_shared<Process>(rules, lifetimeSeconds);
        std::vector<HttpTestServer> servers;
        for (size_t index = 0; index < rules.size(); ++index) {
            servers.push_back(HttpTestServer(process, index));
        }
        return servers;
    }

    HttpTestServer(HttpTestServer&&) = default;
    HttpTestServer& operator=(HttpTestServer&&) = default;
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + process->ports[index]; }

    std::vector<RecordedRequest> requests() const {
        std::vector<RecordedRequest> found;
        std::istringstream lines(readBytes(process->file("record", index)));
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
    // The Python process and its files: for each server a script, a record and a port file.
    struct Process {
        Process(const std::vector<std::string>& rules, int lifetimeSeconds) {
            const char* source = std::getenv("TARN_SOURCE_DIR");
            std::vector<std::string> arguments = {
                "/usr/bin/python3", std::string(source ? source : ".") + "/tests/support/http_test_server.py",
                std::to_string(lifetimeSeconds)};
            for (size_t index = 0; index < rules.size(); ++index) {
                writeBytes(file("script", index), rules[index]);
                arguments.push_back(file("script", index));
                arguments.push_back(file("record", index));
                arguments.push_back(file("port", index));
            }
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ports.resize(rules.size());
            if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
                pid = -1;
                ADD_FAILURE() << "could not start the test server";
                return;
            }
            // A generous minute for Python to start on a busy machine; a server that ended is not
            // waited for. The last port is written last.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            int status = 0;
            while (ports.back().empty() && std::chrono::steady_clock::now() < deadline) {
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ports.back() = readBytes(file("port", rules.size() - 1));
            }
            EXPECT_FALSE(ports.back().empty()) << "the test server did not start listening";
            for (size_t index = 0; index + 1 < rules.size(); ++index) {
                ports[index] = readBytes(file("port", index));
            }
        }
        ~Process() {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        }
        Process(const Process&) = delete;
        Process& operator=(const Process&) = delete;

        std::string file(const char* kind, size_t index) const {
            return folder.file(kind + ("." + std::to_string(index)));
        }

        TempFolder folder;
        pid_t pid = -1;
        std::vector<std::string> ports;
    };

    HttpTestServer(std::shared_ptr<Process> process, size_t index)
        : process(std::move(process)), index(index) {}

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

    std::shared_ptr<Process> process;
    size_t index = 0;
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
