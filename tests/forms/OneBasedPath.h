// The engine's "//" paths (positions "[k]" from 0) as xmllint reads them.
#pragma once

#include <regex>
#include <string>

namespace formstest {

// 1-based positions on every step: "//a/b[2]" gives "/a[1]/b[3]".
inline std::string OneBased(const std::string& path) {
    std::string out = "/";
    static const std::regex step("/([^/\\[]+)(\\[(\\d+)\\])?");
    for (std::sregex_iterator i(path.begin() + 1, path.end(), step), e; i != e; ++i)
        out += "/" + (*i)[1].str() + "[" + std::to_string((*i)[3].matched ? std::stoi((*i)[3]) + 1 : 1) + "]";
    return out.substr(1);
}

}  // namespace formstest
