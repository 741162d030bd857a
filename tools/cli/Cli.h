// What the command-line programs share: messages, progress and exit codes.
//
// Messages go to stderr as "ERROR: <program>: <file>: <cause>" and
// "Warning: <program>: <text>"; stdout is flushed line by line. Exit codes:
// 0 success, 1 a conversion or read failed, 2 bad usage or missing input;
// 128 + the signal after SIGINT or SIGTERM.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

constexpr int kOk = 0, kFailed = 1, kUsage = 2;
constexpr const char* kVersion = "0.1.0";

inline const char*& Program() {
    static const char* name = "quillon";
    return name;
}

inline void LineBuffered() { std::setvbuf(stdout, nullptr, _IOLBF, 0); }

inline void Error(const std::string& text) { std::fprintf(stderr, "ERROR: %s: %s\n", Program(), text.c_str()); }
inline void Warning(const std::string& text) { std::fprintf(stderr, "Warning: %s: %s\n", Program(), text.c_str()); }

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
