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

#include "engine/core/text/CodePageConverter.h"
#include "engine/geocode/collation/CharMap.h"

namespace geocode::testing {

inline std::u16string FromUtf8(const std::string& s) {
    std::u16string out(s.size() + 1, u'\0');
    Utf8ToWide(out.data(), static_cast<std::int32_t>(out.size()), s.c_str(), static_cast<std::int32_t>(s.size()));
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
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
