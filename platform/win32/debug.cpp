/*
 * Appends debug texts to one mutex-guarded string and hands out copies of its kept tail.
 */
#include "platform/win32/debug.h"

#include <mutex>

namespace {

constexpr std::size_t kKept = 32768;  // units

std::mutex g_mutex;
std::u16string g_output;

}  // namespace

void OutputDebugStringW(LPCWSTR lpOutputString) {
    if (!lpOutputString) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_output += lpOutputString;
    // Drops the oldest units: at 32,770 the first 2 go.
    if (g_output.size() > kKept) g_output.erase(0, g_output.size() - kKept);
}

namespace win32 {

std::u16string DebugOutput() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_output;
}

}  // namespace win32
