// A quick test that a street id equals none of a set of ids without regard
// to case. Case folding keeps ASCII text ASCII, so when every id of the set
// is ASCII an ASCII id can equal one of them only when its lower-case form
// is among theirs; any other id may match and is left to the full compare.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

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
        const std::size_t bit = Bit(lower);
        m_bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
        m_lower.insert(std::move(lower));
    }

    // False only when the id equals none of the ids added.
    bool MayMatch(const std::u16string& id) {
        if (!m_ascii) return true;
        if (!Lower(id, m_probe)) return true;
        // Most ids of a street table match none: one bit tells most of them.
        const std::size_t bit = Bit(m_probe);
        if ((m_bits[bit / 64] >> (bit % 64) & 1) == 0) return false;
        return m_lower.count(m_probe) != 0;
    }

private:
    static constexpr std::size_t kBits = std::size_t{1} << 20;

    static std::size_t Bit(const std::u16string& lower) { return std::hash<std::u16string>()(lower) % kBits; }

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
    std::vector<std::uint64_t> m_bits = std::vector<std::uint64_t>(kBits / 64, 0);
    std::unordered_set<std::u16string> m_lower;
    std::u16string m_probe;
};

}  // namespace netbuild
