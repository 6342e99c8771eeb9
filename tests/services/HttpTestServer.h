#pragma once

// A real HTTP server for the HTTP and analytics tests, on 127.0.0.1 and a free port, answering from a
// script of rules and recording every request. It ends by itself after its lifetime; the destructor
// ends it sooner. Every server of a test program is served by one process of the system's Python
// (tests/support/http_test_server.py), started for the first and ended with the program: Python
// takes as long to start as a test takes to run.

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
#include <mutex>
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
    explicit HttpTestServer(const std::string& rules, int lifetimeSeconds = 60)
        : folder(std::make_unique<TempFolder>()) {
        writeBytes(folder->file("script.json"), rules);
        Python& python = Python::instance();
        if (!python.send("serve\t" + std::to_string(lifetimeSeconds) + "\t" + folder->file("script.json") +
                         "\t" + folder->file("record") + "\t" + folder->file("port") + "\n")) {
            ADD_FAILURE() << "could not start the test server";
            return;
        }
        // A generous minute for Python to start on a busy machine; a Python that ended is not waited for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (port.empty() && python.running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            port = readBytes(folder->file("port"));
        }
        EXPECT_FALSE(port.empty()) << "the test server did not start listening";
    }

    ~HttpTestServer() {
        if (folder != nullptr && !port.empty()) {
            Python::instance().send("end\t" + folder->file("port") + "\n");
        }
    }
    HttpTestServer(HttpTestServer&&) = default;
    HttpTestServer& operator=(HttpTestServer&&) = delete;
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + port; }

    std::vector<RecordedRequest> requests() const {
        std::vector<RecordedRequest> found;
        std::istringstream lines(readBytes(folder->file("record")));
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
    // The program's one Python process, reading its commands from a socket as its standard input: it
    // ends when the program closes the socket, at the latest when the program ends. A child forked
    // by a death test shares it.
    class Python {
    public:
        static Python& instance() {
            static Python python;
            return python;
        }

        // False when Python could not be started or has ended.
        bool send(const std::string& command) {
            std::lock_guard<std::mutex> lock(mutex);
            const char* at = command.data();
            size_t left = command.size();
            while (commands >= 0 && left > 0) {
                const ssize_t sent = ::send(commands, at, left, MSG_NOSIGNAL);
                if (sent <= 0) {
                    return false;
                }
                at += sent;
                left -= static_cast<size_t>(sent);
            }
            return commands >= 0;
        }

        bool running() {
            std::lock_guard<std::mutex> lock(mutex);
            int status = 0;
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
            }
            return pid > 0;
        }

    private:
        Python() {
            int ends[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
                return;
            }
            const char* source = std::getenv("TARN_SOURCE_DIR");
            std::vector<std::string> arguments = {"/usr/bin/python3",
                                                  std::string(source ? source : ".") +
                                                      "/tests/support/http_test_server.py"};
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
            if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
                pid = -1;
            }
            posix_spawn_file_actions_destroy(&actions);
            ::close(ends[1]);
            if (pid > 0) {
                commands = ends[0];
            } else {
                ::close(ends[0]);
            }
        }
        ~Python() {
            if (commands >= 0) {
                ::close(commands);
            }
            int status = 0;
            if (pid > 0) {
                ::waitpid(pid, &status, 0);
            }
        }
        Python(const Python&) = delete;
        Python& operator=(const Python&) = delete;

        std::mutex mutex;
        pid_t pid = -1;
        int commands = -1;
    };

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

    // Held by pointer, so that a server moved into a vector keeps its files where Python writes them.
    std::unique_ptr<TempFolder> folder;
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
