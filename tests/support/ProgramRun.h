#pragma once

// Runs a program of the tests (the board's replay tool, the scenario driver) as a shell command and
// keeps what it printed.

#include "core/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tarn_test {

struct ProgramRun {
    // Standard output, line by line.
    std::vector<std::string> lines;
    // The exit status as pclose gives it.
    int status = -1;
    // Standard error, where the engine logs.
    std::string log;
};

// The command line runs through the shell with the steps on its standard input, one a line; its
// standard error goes to a file of its own that becomes `log`. Each line of standard output is handed
// to onLine as soon as it comes, while the program still runs.
inline ProgramRun runProgram(const std::string& command, const std::vector<std::string>& steps,
                             const std::function<void(const std::string&)>& onLine = {}) {
    TempFolder work;
    std::string script;
    for (const std::string& step : steps) {
        script += step + "\n";
    }
    writeBytes(work.file("steps"), script);
    const std::string line = command + " < " + work.file("steps") + " 2> " + work.file("log");
    ProgramRun run;
    FILE* output = ::popen(line.c_str(), "r");
    if (!output) {
        ADD_FAILURE() << "could not run " << line;
        return run;
    }
    std::string text;
    for (int c = std::fgetc(output); c != EOF; c = std::fgetc(output)) {
        if (c == '\n') {
            if (onLine) {
                onLine(text);
            }
            run.lines.push_back(text);
            text.clear();
        } else {
            text += static_cast<char>(c);
        }
    }
    run.status = ::pclose(output);
    run.log = readBytes(work.file("log"));
    return run;
}

} // namespace tarn_test
