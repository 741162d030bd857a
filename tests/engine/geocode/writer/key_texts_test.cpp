// Key text reordering and the record key expander.
#include <gtest/gtest.h>

#include <set>

#include "engine/geocode/writer/KeyTexts.h"

namespace {

using namespace geocode;

// A text source held in memory. IsDone turns true as soon as the last text is handed out, before
// any Next has returned false, and a Next past the end leaves the caller's string untouched.
class CListTexts final : public CTextEnumI {
public:
    explicit CListTexts(std::vector<std::u16string> t) : m_texts(std::move(t)) {}
    bool Reset() override {
        m_next = 0;
        return true;
    }
    bool Next(std::u16string& text) override {
        if (m_next >= m_texts.size()) return false;
        text = m_texts[m_next++];
        return true;
    }
    bool IsDone() const override { return m_next >= m_texts.size(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CListTexts> m_member{this, FALSE};
    std::vector<std::u16string> m_texts;
    std::size_t m_next = 0;
};

TEST(KeyReorderer, Orders) {
    CMyUnkPtr<CTextEnumI> source;
    CreateCounted<CListTexts>(source, std::vector<std::u16string>{u"A\rB\rC", u"X\rY\rZ"});
    CKeyReorderer r;
    // Each number names the input part that goes to that place in the output: {2, 0, 1} turns A,
    // B, C into C, A, B.
    ASSERT_TRUE(r.Setup(source, {2, 0, 1}));
    std::u16string out;
    ASSERT_TRUE(r.Next(out));
    EXPECT_EQ(out, u"C\rA\rB");
    ASSERT_TRUE(r.Next(out));
    EXPECT_EQ(out, u"Z\rX\rY");
    EXPECT_FALSE(r.Next(out));
    EXPECT_TRUE(r.IsDone());

    CKeyReorderer whole;
    // An order of one part takes the whole text as that part, so the \r inside it is kept and not
    // treated as a separator.
    ASSERT_TRUE(whole.Setup(source, {0}));
    whole.Reorder(u"A\rB", out);
    EXPECT_EQ(out, u"A\rB");
}

// A record source held in memory, with the same cursor rules as CListTexts. The texts of a row are
// its source fields, side by side in component order.
class CRows final : public CKeyRowSourceI {
public:
    explicit CRows(std::vector<std::vector<std::u16string>> rows) : m_rows(std::move(rows)) {}
    bool Reset() override {
        m_next = 0;
        return true;
    }
    bool Next(std::uint32_t& id, std::vector<std::u16string>& texts) override {
        if (m_next >= m_rows.size()) return false;
        // Ids start at 100, so a key that carried a row's position instead of its id would show up
        // in the expected values.
        id = static_cast<std::uint32_t>(100 + m_next);
        texts = m_rows[m_next++];
        return true;
    }
    bool IsEnd() const override { return m_next >= m_rows.size(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CRows> m_member{this, FALSE};
    std::vector<std::vector<std::u16string>> m_rows;
    std::size_t m_next = 0;
};

// Runs the rows through an expander and returns each key with the id of its record, in the order
// delivered.
std::vector<std::pair<std::u16string, std::uint32_t>> Expand(std::vector<std::vector<std::u16string>> rows,
                                                             std::vector<std::uint32_t> components,
                                                             std::vector<CValueConvertor> convertors = {}) {
    CMyUnkPtr<CKeyRowSourceI> source;
    CreateCounted<CRows>(source, std::move(rows));
    CRecordKeyExpander e;
    // An EXPECT and not an ASSERT, because the fatal macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(e.Setup(source, components, false, 13, std::move(convertors))) << e.Error();
    EXPECT_TRUE(e.Reset());
    std::vector<std::pair<std::u16string, std::uint32_t>> out;
    CKeyRecord k;
    while (e.Next(k)) out.emplace_back(k.text.GetString(), k.value);
    EXPECT_TRUE(e.IsDone());
    return out;
}

using Keys = std::vector<std::pair<std::u16string, std::uint32_t>>;

// Each component number says how many source fields can fill that key part. With {1, 2} the first
// field is part one and either of the next two is part two, so A, B, C gives A\rB and A\rC. Within
// a record the keys come out ascending, whatever the order of its fields.
TEST(RecordKeyExpander, WorkedExamples) {
    EXPECT_TRUE(Expand({}, {1}).empty());
    EXPECT_EQ(Expand({{u"  Main  "}}, {1}), (Keys{{u"Main", 100}}));
    EXPECT_EQ(Expand({{u"A", u"B", u"C"}}, {1, 2}), (Keys{{u"A\rB", 100}, {u"A\rC", 100}}));
    // Both alternatives hold B, so the two combinations are equal and give one key.
    EXPECT_EQ(Expand({{u"A", u"B", u"B"}}, {1, 2}), (Keys{{u"A\rB", 100}}));
    // An empty part keeps its place: the separator stays, so X is still the second part.
    EXPECT_EQ(Expand({{u"", u"X"}}, {1, 1}), (Keys{{u"\rX", 100}}));
    // The last record delivers all its keys; records in order.
    EXPECT_EQ(Expand({{u"P", u"94607", u"94608"}, {u"Q", u"94608", u"94607"}}, {1, 2}),
              (Keys{{u"P\r94607", 100}, {u"P\r94608", 100}, {u"Q\r94607", 101}, {u"Q\r94608", 101}}));
    // The convertor runs after trimming and before the empty test.
    CValueConvertor drop = [](std::u16string& t) {
        if (t == u"DROP") t.clear();
    };
    // Convertors go by component, and nullptr leaves its component unconverted. " DROP " is
    // trimmed to DROP, which drop clears, leaving an empty first part.
    EXPECT_EQ(Expand({{u" DROP ", u"X"}}, {1, 1}, {drop, nullptr}), (Keys{{u"\rX", 100}}));
}

// KeysInto into strings kept from row to row gives what a fresh set of keys
// holds, ascending and distinct:
// one, two, four and eight combinations, equal ones, keys shorter than the
// last.
TEST(RecordKeyExpander, KeysIntoReusesItsStrings) {
    const std::vector<std::vector<std::u16string>> rows = {
        {u"  Long first value  ", u"B2", u"C", u"D"}, {u"A", u"B", u"B", u"D"}, {u"A", u"Z", u"B", u"B"},
        {u"", u"", u"", u""},                          {u"x", u"X", u"x", u"X"}, {u"Q", u"94608", u"94607", u"1"}};
    // The widest sets use all four fields of a row; the narrower ones read only the leading
    // fields. Under {2, 2} the row A, Z, B, B gives two distinct keys, A\rB and Z\rB.
    const std::vector<std::vector<std::uint32_t>> componentSets = {{1}, {1, 2}, {2, 2}, {1, 1, 2}};
    for (const auto& components : componentSets) {
        CMyUnkPtr<CKeyRowSourceI> source;
        CreateCounted<CRows>(source, rows);
        CRecordKeyExpander e;
        ASSERT_TRUE(e.Setup(source, components)) << e.Error();
        // Declared outside the row loop so that strings left by one row are still there when the
        // next is written.
        std::vector<std::u16string> keys;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            const std::set<std::u16string> expected = e.KeysOf(row);
            const std::size_t n = e.KeysInto(row, keys);
            // Only the first n strings belong to this row; any beyond them may be left from an
            // earlier one, so the vector's own size must not be used.
            EXPECT_EQ(std::vector<std::u16string>(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n)),
                      std::vector<std::u16string>(expected.begin(), expected.end()))
                << components.size() << " components, row " << r;
        }
    }
}

TEST(RecordKeyExpander, ThreeSourceFieldsAreRefused) {
    CMyUnkPtr<CKeyRowSourceI> source;
    CreateCounted<CRows>(source, std::vector<std::vector<std::u16string>>{});
    CRecordKeyExpander e;
    EXPECT_FALSE(e.Setup(source, {1, 3}));
    // Components are counted from 0 in the message, so component 1 is the second entry of {1, 3}.
    EXPECT_NE(e.Error().find("component 1 has 3 source fields"), std::string::npos) << e.Error();
    CKeyRecord k;
    EXPECT_FALSE(e.Next(k));
}

TEST(RecordKeyExpander, ShortRecordFails) {
    CMyUnkPtr<CKeyRowSourceI> source;
    CreateCounted<CRows>(source, std::vector<std::vector<std::u16string>>{{u"A"}});
    CRecordKeyExpander e;
    // Setup succeeds because it is given only the layout. The record's single field falls short of
    // the two needed, which shows when Next reads it.
    ASSERT_TRUE(e.Setup(source, {1, 1}));
    CKeyRecord k;
    EXPECT_FALSE(e.Next(k));
    // Next returns false at the end of the source too, so the error text is what tells a failed
    // record from a finished run.
    EXPECT_FALSE(e.Error().empty());
}

}  // namespace
