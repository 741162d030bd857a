// Paths in messages, shown in their native form (see paths.h).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/paths.h"

namespace win32 {
namespace {

// Characters that end a word (and so a path) inside a message.
bool EndsPath(char c) { return std::strchr(" \t\r\n\"'()[]<>,;", c) != nullptr; }

// Characters after which a path may start.
bool BeforePath(char c) { return std::strchr(" \t\"'(<[=:", c) != nullptr; }

bool Separator(char c) { return c == '\\' || c == '/'; }

struct Noted {
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> paths;  // stored or host text, typed; longest first
};

Noted& Table() {
    static Noted table;
    return table;
}

// True when the part of word after its last '\' has an extension ("b.kvo").
bool LastPartHasExtension(std::string_view word) {
    const std::size_t slash = word.rfind('\\');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 >= word.size()) return false;
    const std::string_view last = word.substr(slash + 1);
    const std::size_t dot = last.find('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < last.size() &&
           std::isalnum(static_cast<unsigned char>(last[dot + 1]));
}

std::string Rewrite(std::string_view m, const std::vector<std::pair<std::string, std::string>>& noted) {
    std::string out;
    out.reserve(m.size());
    const auto slashes = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) out += m[k] == '\\' ? '/' : m[k];
    };
    for (std::size_t i = 0; i < m.size();) {
        const bool boundary = i == 0 || BeforePath(m[i - 1]) || EndsPath(m[i - 1]);
        if (!boundary || EndsPath(m[i])) {
            out += m[i++];
            continue;
        }
        std::size_t end = i;
        while (end < m.size() && !EndsPath(m[end])) ++end;
        const std::string_view word = m.substr(i, end - i);
        std::size_t body = i;
        bool rooted = false;
        if (word.substr(0, 4) == "\\\\?\\") {
            // "\\?\C:\x" drops the prefix; "\\?\x" keeps its last '\' as the root.
            const bool drive = end - i >= 7 && std::isalpha(static_cast<unsigned char>(m[i + 4])) && m[i + 5] == ':';
            body += drive ? 4 : 3;
        }
        if (end - body >= 3 && std::isalpha(static_cast<unsigned char>(m[body])) && m[body + 1] == ':' &&
            Separator(m[body + 2]))
            body += 2;
        rooted = body < end && Separator(m[body]);
        // A word whose first '\\' comes after a '=' or ':' is looked at again there.
        const std::string_view head = word.substr(0, word.find('\\'));
        const bool joined = std::any_of(head.begin(), head.end(), BeforePath);
        const bool relative = !rooted && (word.substr(0, 2) == ".\\" || word.substr(0, 3) == "..\\" ||
                                          (!joined && LastPartHasExtension(word)));
        if (!rooted && !relative) {
            out += m[i++];
            continue;
        }
        std::size_t from = body;
        if (rooted) {
            for (const auto& [key, shown] : noted) {
                if (m.compare(body, key.size(), key) != 0) continue;
                const std::size_t after = body + key.size();
                if (after < m.size() && !Separator(m[after]) && !EndsPath(m[after]) && m[after] != '.' &&
                    m[after] != ':')
                    continue;
                out += shown;
                from = after;
                break;
            }
        }
        slashes(from, end);
        i = end;
    }
    return out;
}

}  // namespace

void NoteTypedPath(const std::string& stored, const std::string& typed) {
    std::string key = stored;
    while (key.size() > 1 && Separator(key.back())) key.pop_back();
    std::string shown = typed;
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    if (key.empty() || shown.empty()) return;
    std::string native = key;
    std::replace(native.begin(), native.end(), '\\', '/');
    Noted& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    for (const std::string& k : {key, native}) {
        bool known = false;
        for (const auto& entry : table.paths) known |= entry.first == k;
        if (!known) table.paths.emplace_back(k, shown);
    }
    std::stable_sort(table.paths.begin(), table.paths.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

std::string DisplayPaths(std::string_view message) {
    Noted& table = Table();
    std::vector<std::pair<std::string, std::string>> noted;
    {
        std::lock_guard<std::mutex> hold(table.lock);
        noted = table.paths;
    }
    return Rewrite(message, noted);
}

std::u16string DisplayPaths(std::u16string_view message) {
    std::string narrow;
    if (!Utf8FromUtf16(message, narrow)) return std::u16string(message);
    return Utf16FromUtf8(DisplayPaths(std::string_view(narrow)));
}

void ForgetTypedPaths() {
    Noted& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    table.paths.clear();
}

}  // namespace win32
