// A quick test that a street id equals none of a set of ids without regard
// to case. Case folding keeps ASCII text ASCII, so when every id of the set
// is ASCII an ASCII id can equal one of them only when its lower-case form
// is among theirs; any other id may match and is left to the full compare.
#pragma once

#include <string>
#include <unordered_set>

namespace netbuild {

class CNoCaseIdFilter {
public:
    void Add(const std::u16string& id) {
        if (!m_ascii) return;
        std::u16string lower;
        if (!Lower(id, lower)) {
            m_ascii = false;
            m_lower.clear();
            return;
        }
        m_lower.insert(std::move(lower));
    }

    // False only when the id equals none of the ids added.
    bool MayMatch(const std::u16string& id) {
        if (!m_ascii) return true;
        return !Lower(id, m_probe) || m_lower.count(m_probe) != 0;
    }

private:
    // The ASCII lower-case form; false when the text is not all ASCII.
    static bool Lower(const std::u16string& text, std::u16string& out) {
        out.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c >= 0x80 || c == 0) return false;
            out[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
        }
        return true;
    }

    bool m_ascii = true;
    std::unordered_set<std::u16string> m_lower;
    std::u16string m_probe;
};

}  // namespace netbuild
