#include <gtest/gtest.h>

#include <vector>

#include "engine/Bixx/encoders/Soundex.h"
#include "engine/Bixx/encoders/Substringer.h"
#include "engine/core/runtime/Exceptions.h"

namespace {

using namespace St_Soundex;

std::vector<std::uint8_t> Code(const std::u16string& text, const char* variant, std::uint32_t size) {
    std::vector<std::uint8_t> b(size + 8, 0xEE);
    if (CalcSoundexVL(text, variant, b.data(), size) != 0) return {};
    b.resize(size);
    return b;
}

TEST(Soundex, CensusAndExtendedFrench) {
    // R: letter bit 0, first code 25 (11001), then B 1, R 6, T 3.
    EXPECT_EQ(Code(u"Robert", "CENSUS-16", 6), (std::vector<std::uint8_t>{0x64, 0xE6, 0, 0, 0, 0}));
    EXPECT_EQ(GetSoundexFixValue(u"Robert", "CENSUS-16"), 25830u);
    EXPECT_EQ(GetSoundexFixValue(u"Rupert", "CENSUS-16"), 25830u);
    // 0 011011 011 001 011
    EXPECT_EQ(GetSoundexFixValue(u"Robert", "EXT-FR-16"), 0x36CBu);
    EXPECT_EQ(Code(u"A", "CENSUS-16", 1), (std::vector<std::uint8_t>{0x00}));
    EXPECT_EQ(GetSoundexFixValue(u"A", "CENSUS-16"), 0u);
    EXPECT_EQ(CalcSoundexVL(u"Robert", "census-16", nullptr, 0), -1);
    EXPECT_EQ(GetSoundexFixValue(u"Robert", "census-16"), 9u);
    // 32-bit census: up to 7 codes. Washington: W(7), S 2, H skip, N 5, G 2, T 3, N 5.
    // 0 00111 | 010 101 010 011 101 -> 27 bits, then zeros.
    const std::uint64_t w = GetSoundexFixValue(u"Washington", "CENSUS-32");
    EXPECT_EQ(w, (0ull << 31 | 7ull << 26 | 2ull << 23 | 5ull << 20 | 2ull << 17 | 3ull << 14 | 5ull << 11));
    // Unlimited keys: every coded consonant, kept to 64 bits by the fixed value.
    const auto l = Code(u"Montgomerywashingtonsmith", "CENSUS-L", 25);
    EXPECT_EQ(l[0] >> 7, 0);
    EXPECT_NE(GetSoundexFixValue(u"Montgomerywashingtonsmith", "CENSUS-L"), 9u);
    // Accented capitals of the French set; a run of one consonant is one code.
    EXPECT_EQ(GetSoundexFixValue(u"\u00C9lla", "EXT-FR-16"), (0ull << 15 | 9ull << 9 | 3ull << 6));
    EXPECT_EQ(GetSoundexFixValue(u"\u00E9lla", "EXT-FR-16"), GetSoundexFixValue(u"\u00C9LLA", "EXT-FR-16"));
}

TEST(Substringer, WholeTextThenWords) {
    using kvo2x0ixx::Substringer;
    auto pieces = [](const char16_t* text) {
        Substringer s;
        s.Init(text);
        std::vector<std::u16string> out;
        decore::str_t piece;
        while (s.Next(&piece)) out.emplace_back(piece.w_str());
        return out;
    };
    EXPECT_EQ(pieces(u"MAIN ST  NORTH"), (std::vector<std::u16string>{u"MAIN ST  NORTH", u"MAIN", u"ST", u"NORTH"}));
    EXPECT_EQ(pieces(u"  OAK  "), (std::vector<std::u16string>{u"OAK"}));
    EXPECT_EQ(pieces(u""), (std::vector<std::u16string>{u""}));
    EXPECT_EQ(pieces(u"   "), (std::vector<std::u16string>{u""}));
    EXPECT_EQ(pieces(u"A\tB C"), (std::vector<std::u16string>{u"A\tB C", u"A\tB", u"C"}));
    Substringer s;
    decore::str_t piece;
    EXPECT_THROW(s.Next(&piece), decore::Exception);
    s.Init(u"x");
    EXPECT_THROW(s.Init(u"y"), decore::Exception);
}

}  // namespace
