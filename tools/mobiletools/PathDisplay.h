// Paths in messages, shown the way the user wrote them.
//
// The tools and the host keep paths as Windows-style text ("\home\me\out");
// a message that names one is rewritten before it is shown: a path the user
// gave (or a file below it) appears as the user typed it, and any other
// rooted path in that form appears with '/' separators.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mobiletools {

class PathDisplay {
public:
    // The internal text of a path (UTF-8) and the text the user typed for it.
    void Add(const std::string& internal, const std::string& typed);
    // The message with its paths in the user's form.
    std::string Rewrite(const std::string& message) const;

private:
    std::vector<std::pair<std::string, std::string>> m_paths;  // longest internal text first
};

}  // namespace mobiletools
