// What the command-line programs share: messages, progress and exit codes.
//
// Messages go to stderr as "ERROR: <program>: <file>: <cause>" and
// "Warning: <program>: <text>"; stdout is flushed line by line. Exit codes:
// 0 success, 1 a conversion or read failed, 2 bad usage or missing input;
// 128 + the signal after SIGINT or SIGTERM.
#pragma once

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/paths.h"
#include "tools/support/Options.h"

namespace cli {

constexpr int kOk = 0, kFailed = 1, kUsage = 2;

inline const char*& Program() {
    static const char* name = "quillon";
    return name;
}

// ASCII lower case (file extensions and option words).
inline std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline void LineBuffered() { std::setvbuf(stdout, nullptr, _IOLBF, 0); }

// Paths in the engine's stored form are shown in their native form.
inline void Error(const std::string& text) {
    std::fprintf(stderr, "ERROR: %s: %s\n", Program(), win32::DisplayPaths(text).c_str());
}
inline void Warning(const std::string& text) {
    std::fprintf(stderr, "Warning: %s: %s\n", Program(), win32::DisplayPaths(text).c_str());
}

// A JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped.
inline std::string JsonString(std::string_view text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned char>(c));
            s += u;
        } else {
            s += c;
        }
    }
    return s + "\"";
}

// The rows of --help (`usage` prints the usage on stdout) and --version.
inline Option HelpOption(std::function<void()> usage) {
    return {{"--help"}, Takes::Nothing, "", "this text", [usage](const std::string&) {
                usage();
                return Outcome(kOk);
            }};
}
inline Option VersionOption() {
    return {{"--version"}, Takes::Nothing, "", "the program's version", [](const std::string&) {
                PrintVersion(Program());
                return Outcome(kOk);
            }};
}

// A value an option does not take: the message, then exit 2.
inline Outcome BadUsage(const std::string& text) {
    Error(text);
    return kUsage;
}

// An option of no row: the message and the usage (`usage` prints it on
// stderr), then exit 2.
inline Handler Unknown(std::function<void()> usage) {
    return [usage](const std::string& option) {
        Error("unknown option " + option);
        usage();
        return Outcome(kUsage);
    };
}

// GDAL-style progress on stdout: 0...10...20...100 - done.
class Progress {
public:
    explicit Progress(bool quiet) : m_shown(quiet ? 11 : 0) {}
    void operator()(double done) {
        for (; m_shown <= 10 && done * 10 >= m_shown; ++m_shown) std::printf(m_shown < 10 ? "%d..." : "%d - done.\n", m_shown * 10);
        std::fflush(stdout);
    }

private:
    int m_shown;
};

}  // namespace cli
