/*
 * Turns paths in a message into the user's own spelling. Add stores each path in two spellings and
 * keeps the list sorted; Rewrite scans the message once, left to right, and takes the first stored
 * path that fits where a rooted path can start.
 */
#include "tools/mobiletools/PathDisplay.h"

#include <algorithm>
#include <cstring>

namespace mobiletools {

namespace {

// Characters that end the tail of a path inside a message.
bool EndsPath(char c) { return std::strchr(" \t\r\n\"'()[]<>,;", c) != nullptr; }

// Characters after which a backslash starts a rooted path.
bool BeforePath(char c) { return std::strchr(" \t\"'(<[=:", c) != nullptr; }

}  // namespace

void PathDisplay::Add(const std::string& internal, const std::string& typed) {
    // Trailing separators go, so the key also matches files below the folder; a lone root
    // separator stays.
    std::string key = internal;
    while (key.size() > 1 && key.back() == '\\') key.pop_back();
    std::string shown = typed;
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    if (key.empty() || shown.empty()) return;
    // Both the internal text and the system's own form of it.
    std::string native = key;
    for (char& c : native)
        if (c == '\\') c = '/';
    for (const std::string& k : {key, native}) {
        bool known = false;
        // The first typed form stored for a key wins; later duplicates are ignored.
        for (const auto& entry : m_paths) known |= entry.first == k;
        if (!known) m_paths.emplace_back(k, shown);
    }
    // Longest first, so a nested path is tried before its parent folder.
    std::stable_sort(m_paths.begin(), m_paths.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

std::string PathDisplay::Rewrite(const std::string& message) const {
    std::string out;
    out.reserve(message.size());
    bool inPath = false;
    for (std::size_t i = 0; i < message.size();) {
        const char c = message[i];
        if (inPath && EndsPath(c)) inPath = false;
        if (!inPath && (c == '\\' || c == '/') && (i == 0 || BeforePath(message[i - 1]))) {
            bool matched = false;
            for (const auto& [key, shown] : m_paths) {
                if (message.compare(i, key.size(), key) != 0) continue;
                const std::size_t end = i + key.size();
                // The key must end at a path boundary: \me\out matches in \me\out.shp but not in
                // \me\output.
                if (end < message.size() && message[end] != '\\' && message[end] != '/' && !EndsPath(message[end]) &&
                    message[end] != '.' && message[end] != ':')
                    continue;
                out += shown;
                i = end;
                matched = true;
                break;
            }
            // The tail after a match gets '/' too: with \me\out typed as out, \me\out\a.shp
            // becomes out/a.shp.
            inPath = c == '\\' || matched;
            if (matched) continue;
        }
        out += inPath && c == '\\' ? '/' : c;
        ++i;
    }
    return out;
}

}  // namespace mobiletools
