// The 272,499 GeoNames names of tests/data/geonames (the cities' NAME field
// and the localized names), folded as the lookup index folds them: upper
// case, then the diacritic pairs of U+00C0-U+017F from their canonical
// decompositions (a base letter followed by combining marks).
#pragma once

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <shapefil.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/geocode/collation/CharMap.h"

namespace geocode::testing {

inline std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int n;
        if (c < 0x80) cp = c, n = 1;
        else if (c < 0xE0) cp = c & 0x1F, n = 2;
        else if (c < 0xF0) cp = c & 0x0F, n = 3;
        else cp = c & 0x07, n = 4;
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

inline std::vector<std::u16string> GeoNames() {
    std::vector<std::u16string> names;
    DBFHandle dbf = DBFOpen(QUILLON_TEST_DATA_DIR "/geonames/cities.dbf", "rb");
    if (!dbf) return names;
    const int field = DBFGetFieldIndex(dbf, "NAME");
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) names.push_back(FromUtf8(DBFReadStringAttribute(dbf, r, field)));
    DBFClose(dbf);
    std::ifstream in(QUILLON_TEST_DATA_DIR "/geonames/names.txt");
    for (std::string line; std::getline(in, line);) names.push_back(FromUtf8(line));
    return names;
}

// The diacritic map of U+00C0-U+017F.
inline void LatinPairs(CCharMap& map) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::vector<char16_t> plain, marked;
    for (char16_t c = 0xC0; c <= 0x17F; ++c) {
        icu::UnicodeString d;
        if (!nfd->getDecomposition(c, d) || d.length() < 2) continue;
        bool marks = true;
        for (int i = 1; i < d.length(); ++i) marks = marks && u_getCombiningClass(d.charAt(i)) != 0;
        if (!marks) continue;
        plain.push_back(d.charAt(0));
        marked.push_back(c);
    }
    map.SetPairs(plain.data(), marked.data(), static_cast<std::uint32_t>(plain.size()));
}

inline std::u16string Fold(const CCharMap& map, const std::u16string& s) {
    std::u16string out = s;
    for (char16_t& c : out) c = map.Mapped(UpperUnit(c));
    return out;
}

}  // namespace geocode::testing
