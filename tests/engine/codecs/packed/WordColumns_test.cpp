/*
 * Checks columns that break texts into words and keep a dictionary of the words worth storing
 * whole. A column is attached to its parameters and a stream, scans the texts, and then writes the
 * same texts again. The tests look at the word sequence, at what the dictionary holds after both
 * passes, and at whether a column made by the factory writes the same bits as one made directly.
 */
#include <gtest/gtest.h>

#include "engine/codecs/packed/WordColumns.h"
#include "tests/engine/codecs/packed/PackedBits.h"

using namespace packed;
using packedtest::Written;

namespace {

bool InDictionary(const CPackedWordColumn& c, const std::string& word) {
    std::size_t i = 0;
    return c.Dictionary().Find(word.data(), static_cast<std::uint32_t>(8 * word.size()), &i);
}

void RunTexts(CPackedWordColumn& c, const std::vector<std::string>& texts) {
    c.BeginScan();
    for (const auto& t : texts) c.Scan({static_cast<std::uint32_t>(8 * t.size()), t.data()});
    ASSERT_EQ(c.EndScan(), 1);
    c.BeginWrite();
    for (const auto& t : texts) c.Write({static_cast<std::uint32_t>(8 * t.size()), t.data()});
    ASSERT_EQ(c.EndWrite(), 1);
}

}  // namespace

TEST(WordColumn, SplitsAtSpacesWithEndMarkers) {
    SWordParams p;
    p.maxBytes = 32;
    p.split = true;
    CPackedWordColumn c;
    c.Attach(p, nullptr);
    // The empty word in the middle stands for the second space, and two empty words close the
    // text. An empty text gives just one.
    const std::string text = "MAIN  STREET";
    EXPECT_EQ(c.Sequence({static_cast<std::uint32_t>(8 * text.size()), text.data()}),
              (std::vector<std::string>{"MAIN", "", "STREET", "", ""}));
    EXPECT_EQ(c.Sequence({0, ""}), (std::vector<std::string>{""}));
    p.split = false;
    // Without splitting, the spaces stay inside a single word, which is closed the same way.
    c.Attach(p, nullptr);
    EXPECT_EQ(c.Sequence({static_cast<std::uint32_t>(8 * text.size()), text.data()}),
              (std::vector<std::string>{text, "", ""}));
    // 33 bytes pass the limit by one. The temporary string lives until the call has returned.
    EXPECT_EQ(coderbits::Failure([&] { c.Sequence({8 * 33, std::string(33, 'x').data()}); }), "other");
}

TEST(WordColumn, WholeWordsReachTheThreshold) {
    // ABC weighs exactly 12 over the four texts, so this pair of values shows that the threshold
    // is inclusive.
    for (std::uint32_t threshold : {12u, 13u}) {
        SWordParams p;
        p.maxBytes = 16;
        p.threshold = threshold;
        p.split = true;
        CPackedWordColumn c;
        Written([&](CBitStream& w) {
            c.Attach(p, &w);
            RunTexts(c, {"ABC X", "ABC", "ABC Y", "ABC ONCE"});
        });
        EXPECT_EQ(InDictionary(c, "ABC"), threshold == 12) << threshold;  // 3 bytes x 4
        EXPECT_FALSE(InDictionary(c, "ONCE"));  // once: always spelled out
        // A spelled-out word needs its letters as entries, so O is present under both thresholds.
        EXPECT_TRUE(InDictionary(c, "O"));
    }
}

TEST(WordColumn, RunOfWordsAndFactoryKinds) {
    SRunWordParams p;
    p.keyMaxBytes = 16;
    p.keyThreshold = 4;
    p.keySplit = true;
    const std::vector<std::string> keys = {"ELM ST", "ELM ST", "OAK AVE", "ELM ST"};
    auto run = [&](CPackedColumn& c) {
        c.BeginScan();
        for (const auto& k : keys) c.Scan({static_cast<std::uint32_t>(8 * k.size()), k.data()});
        ASSERT_EQ(c.EndScan(), 1);
        c.BeginWrite();
        for (const auto& k : keys) c.Write({static_cast<std::uint32_t>(8 * k.size()), k.data()});
        ASSERT_EQ(c.EndWrite(), 1);
    };
    const std::vector<bool> direct = Written([&](CBitStream& w) {
        CPackedRunWordColumn c;
        c.Attach(p, &w);
        run(c);
    });
    auto templ = packedtest::Reopened([&](CBitStream& w) { p.Write(w); });
    const std::vector<bool> made = Written([&](CBitStream& w) {
        // The factory takes the parameters from the stream that p.Write filled, so equal bits also
        // show that they survive being stored.
        auto c = CreatePackedColumn(15, *templ, &w);
        run(*c);
    });
    EXPECT_EQ(made, direct);
}
