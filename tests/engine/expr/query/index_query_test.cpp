/*
 * Runs SQL-like conditions through CExprIndexQuery over a table of populated places and compares
 * the records found with a plain scan of the same rows. The table hands out stub indexes, which
 * compare keys with the rows directly and return sorted sets of record numbers. A query also
 * reports whether its answer is exact: an exact one must equal the scan, while an inexact one may
 * hold extra records but must not miss any. Record numbers are positions in the list that Places
 * loads, not the ids stored in the rows. Further tests look at the kind of set returned, at
 * failing conditions and at constant functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/expr/query/IndexQuery.h"
#include "tests/support/Text.h"

using namespace expr;

namespace {

// The populated places: one row per place.
struct Row {
    // The members follow the table's column order: id is column 0, name 1, pop 2 and scale 3.
    LONG id;
    std::u16string name;
    LONG pop;
    LONG scale;
};

// Decodes UTF-8 by hand into UTF-16. The input must be well formed, because the bytes after a lead
// byte are used without a check.
std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int n;
        // The lead byte gives the sequence length and the first bits. For é, C3 gives 3 with n =
        // 2, and A9 then adds 0x29: 3 * 64 + 0x29 = 0xE9.
        if (c < 0x80) cp = c, n = 1;
        else if (c < 0xE0) cp = c & 0x1F, n = 2;
        else if (c < 0xF0) cp = c & 0x0F, n = 3;
        else cp = c & 0x07, n = 4;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        // Above the 16-bit range a character becomes a surrogate pair: U+1F600 less 0x10000 is
        // 0xF600, which splits into D83D and DE00.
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

// The file is read once, on the first call, and the list stays unchanged afterwards, so references
// to its rows and the record numbers hold for the whole run.
const std::vector<Row>& Places() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        // A file that cannot be opened leaves the list empty; the size check in the first test
        // then reports it.
        std::ifstream in(QUILLON_TEST_DATA_DIR "/expr/popplaces.tsv");
        std::string line;
        // Skips the header line, whose column names could not be converted to numbers.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::stringstream ss(line);
            std::string id, name, pop, scale;
            std::getline(ss, id, '\t');
            std::getline(ss, name, '\t');
            std::getline(ss, pop, '\t');
            std::getline(ss, scale, '\t');
            r.push_back({std::stoi(id), FromUtf8(name), std::stoi(pop), std::stoi(scale)});
        }
        return r;
    }();
    return rows;
}

// A record set over a vector that must be in ascending order, since SkipTo only moves forward.
class VectorSet : public CRecordSetI {
public:
    explicit VectorSet(std::vector<ULONG> records) : m_records(std::move(records)) {}
    // Only rewinds, and returns true for an empty set too; the first record comes from Next.
    bool First() override {
        m_pos = 0;
        return true;
    }
    bool Next(ULONG& record) override {
        if (m_pos >= m_records.size()) return false;
        record = m_records[m_pos++];
        return true;
    }
    bool IsAtEnd() override { return m_pos >= m_records.size(); }
    // Stops before the first record that is not below the one asked for, without consuming it. In
    // {2, 5, 9}, SkipTo(4) returns true and the following Next gives 5. False means that no such
    // record is left.
    bool SkipTo(ULONG record) override {
        while (m_pos < m_records.size() && m_records[m_pos] < record) ++m_pos;
        return m_pos < m_records.size();
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    std::vector<ULONG> m_records;
    size_t m_pos = 0;
    CMyUnkMember<VectorSet> m_member{this, FALSE};
};

// The caller must pass the records sorted; they are moved into the set as they are.
CRecordSetPtr MakeSet(std::vector<ULONG> records) {
    CRecordSetPtr out;
    CreateCounted<VectorSet>(out, std::move(records));
    return out;
}

// A key value as a number or a text.
struct Key {
    bool isText = false;
    double number = 0;
    std::u16string text;
};

// Tries the integer, double and text types in turn. A value of another type keeps the defaults and
// so reads as the number 0.
Key ReadKey(const CFieldValue& v) {
    Key k;
    if (auto* i = dynamic_cast<const CIntFieldValue*>(&v)) {
        k.number = i->GetValue();
    } else if (auto* d = dynamic_cast<const CDoubleFieldValue*>(&v)) {
        k.number = d->GetValue();
    } else if (auto* s = dynamic_cast<const CTextFieldValue*>(&v)) {
        LPCWSTR t = u"";
        s->GetText(t);
        k.isText = true;
        k.text = t;
    }
    return k;
}

// Stub index over one column. An exact index answers exactly; an inexact
// one widens every numeric comparison by one (a bucketed index).
class StubIndex : public CFieldIndex, public CKeySearcher, public CRangeSearcher {
public:
    StubIndex(int column, bool range, bool exact) : m_column(column), m_range(range), m_exact(exact) {}

    // Matches nothing yet: the key is remembered, and its place in m_keys becomes the position.
    // The list only grows, so earlier positions stay valid for GetRecordsAt.
    bool FindKey(const CFieldValue& key, ULONG& position) override {
        m_keys.push_back(ReadKey(key));
        position = static_cast<ULONG>(m_keys.size() - 1);
        return true;
    }
    LONG IsExact() override { return m_exact ? 1 : 0; }
    LONG GetRecordsAt(ULONG position, CRecordSetPtr& out) override {
        std::vector<ULONG> found = Matching(kSearchEqual, m_keys[position]);
        // No match is reported by 0, with the output pointer left alone, rather than by an empty
        // set.
        if (found.empty()) return 0;
        out = MakeSet(found);
        return 1;
    }
    bool GetRangeSearcher(CMyUnkPtr<CRangeSearcher>& out) override {
        if (!m_range) return false;
        // The index is its own range searcher, so the pointer handed out is counted through the
        // same member as the index itself.
        out.Attach(this, &m_member);
        return true;
    }
    // Answers a list of keys in one call by joining the matches of each, which is how an IN list
    // can be served with a single search.
    bool Search(LONG kind, LONG, const CKeyArrayView& keys, CRecordSetPtr& out, bool& exact) override {
        std::vector<ULONG> all;
        for (ULONG i = 0; i < keys.GetCount(); ++i) {
            const CFieldValue* v = nullptr;
            if (!keys.GetAt(i, v)) return false;
            std::vector<ULONG> some = Matching(kind, ReadKey(*v));
            all.insert(all.end(), some.begin(), some.end());
        }
        // Matches of different keys may overlap. In the inexact index the key 3 accepts 2 to 4 and
        // the key 4 accepts 3 to 5, so a record could appear twice and out of order. Sorting first
        // is needed both for unique, which removes only neighbours, and for the order that
        // VectorSet relies on.
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        out = MakeSet(all);
        exact = m_exact;
        // Lets a test count how many searches one condition costs.
        ++searches;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    int searches = 0;

private:
    std::vector<ULONG> Matching(LONG kind, const Key& key) {
        std::vector<ULONG> out;
        // The widening only ever adds rows: with a slack of 1, "= 2" accepts 1 to 3 and "> 2"
        // accepts everything above 1.
        const double slack = m_exact ? 0 : 1;
        const auto& rows = Places();
        for (ULONG r = 0; r < rows.size(); ++r) {
            bool hit;
            if (key.isText) {
                // A text key matches only the name column, and only for equality; the comparison
                // is by code unit, so case and accents count.
                hit = m_column == 1 && kind == kSearchEqual && rows[r].name == key.text;
            } else {
                const double v = m_column == 0 ? rows[r].id : (m_column == 2 ? rows[r].pop : rows[r].scale);
                switch (kind) {
                case kSearchEqual: hit = v >= key.number - slack && v <= key.number + slack; break;
                case kSearchGreater: hit = v > key.number - slack; break;
                case kSearchLess: hit = v < key.number + slack; break;
                case kSearchGreaterEqual: hit = v >= key.number - slack; break;
                // Less-or-equal, and also whatever kind has no case of its own.
                default: hit = v <= key.number + slack; break;
                }
                // A number does not match a name, whatever the comparison above found in the scale
                // column.
                if (m_column == 1) hit = false;
            }
            if (hit) out.push_back(r);
        }
        return out;
    }

    int m_column;
    bool m_range;
    bool m_exact;
    std::vector<Key> m_keys;
    CMyUnkMember<StubIndex> m_member{this, FALSE};
};

// Carries just a name, since the query looks columns up by name and then works with their number.
class Field : public CLookupField {
public:
    explicit Field(const char16_t* name) : m_name(name) {}
    CWideString GetName() override { return m_name; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CWideString m_name;
    CMyUnkMember<Field> m_member{this, FALSE};
};

class Context : public CRecordSetContext {
public:
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<Context> m_member{this, FALSE};
};

// The places table: POPPLACE_I has an exact range index, GEONAME an exact
// equality index, POP_CAT an inexact range index, SCALE_CAT none.
class PlacesTable : public CLookupTable, public CIndexProvider {
public:
    PlacesTable() {
        // The arguments after the pointer are the column, whether range searches are offered, and
        // whether answers are exact.
        CreateCounted<StubIndex>(m_indexes[0], 0, true, true);
        CreateCounted<StubIndex>(m_indexes[1], 1, false, true);
        CreateCounted<StubIndex>(m_indexes[2], 2, true, false);
    }
    LONG GetFieldCount() override { return 4; }
    bool GetField(LONG i, CMyUnkPtr<CLookupField>& out) override {
        static const char16_t* const names[] = {u"POPPLACE_I", u"GEONAME", u"POP_CAT", u"SCALE_CAT"};
        if (i < 0 || i > 3) return false;
        CreateCounted<Field>(out, names[i]);
        return true;
    }
    bool GetIndexProvider(CMyUnkPtr<CIndexProvider>& out) override {
        // The table provides its own indexes, so the provider shares its reference count.
        out.Attach(this, &m_member);
        return true;
    }
    bool GetSetContext(CMyUnkPtr<CRecordSetContext>& out) override {
        CreateCounted<Context>(out);
        return true;
    }
    // Yields all record numbers from 0 up, already in the ascending order that the set needs.
    bool GetIDBrowser(CRecordSetPtr& out) override {
        std::vector<ULONG> all(Places().size());
        for (ULONG i = 0; i < all.size(); ++i) all[i] = i;
        out = MakeSet(all);
        return true;
    }
    bool GetFieldIndex(LONG field, CMyUnkPtr<CFieldIndex>& index, CMyUnkPtr<CKeySearcher>& searcher) override {
        // Column 3, SCALE_CAT, is a valid field but has no index, so conditions on it cannot be
        // narrowed.
        if (field < 0 || field > 2) return false;
        // Both pointers refer to the same stub, because GetRecordsAt relies on the keys that
        // FindKey stored.
        index.AssignFrom(m_indexes[field]);
        searcher.AssignFrom(m_indexes[field]);
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    // Public so that a test can read the search counter of an index.
    CMyUnkPtr<StubIndex> m_indexes[3];

private:
    CMyUnkMember<PlacesTable> m_member{this, FALSE};
};

// The reference answer: tests the condition on each row without any index. Its record numbers
// ascend, so it can be compared directly with what a set returns.
std::vector<ULONG> Scan(const std::function<bool(const Row&)>& condition) {
    std::vector<ULONG> out;
    for (ULONG r = 0; r < Places().size(); ++r)
        if (condition(Places()[r])) out.push_back(r);
    return out;
}

using testsupport::Narrow;

}  // namespace

TEST(IndexQuery, AnswersEqualAFullScan) {
    // The later counts depend on these 192 rows, so a missing or changed data file stops the test
    // here.
    ASSERT_EQ(Places().size(), 192u);
    const std::u16string montreal = u"Montréal";
    // Pairs a condition with the expected exact flag and the same condition in C++. The large
    // constant 2^32 + 38 must not shrink to 38 and find that place. MOD(-7, 3) is -1, so adding 39
    // gives 38. POP_CAT <> 2 cannot simply remove the index's answer for 2: that also covers 1 and
    // 3, so wanted rows would be lost.
    const struct {
        const char16_t* condition;
        bool exact;
        std::function<bool(const Row&)> scan;
    } cases[] = {
        {u"POPPLACE_I = 38", true, [](const Row& r) { return r.id == 38; }},
        {u"POPPLACE_I <> 38", true, [](const Row& r) { return r.id != 38; }},
        {u"POPPLACE_I > 300", true, [](const Row& r) { return r.id > 300; }},
        {u"POPPLACE_I >= 334", true, [](const Row& r) { return r.id >= 334; }},
        {u"POPPLACE_I < 100", true, [](const Row& r) { return r.id < 100; }},
        {u"POPPLACE_I <= 55", true, [](const Row& r) { return r.id <= 55; }},
        {u"300 < POPPLACE_I", true, [](const Row& r) { return r.id > 300; }},
        {u"55 >= POPPLACE_I", true, [](const Row& r) { return r.id <= 55; }},
        {u"334 <= POPPLACE_I", true, [](const Row& r) { return r.id >= 334; }},
        {u"100 > POPPLACE_I", true, [](const Row& r) { return r.id < 100; }},
        {u"GEONAME = 'Montréal'", true, [&](const Row& r) { return r.name == montreal; }},
        {u"'Montréal' = geoname", true, [&](const Row& r) { return r.name == montreal; }},
        {u"GEONAME <> 'Montréal'", true, [&](const Row& r) { return r.name != montreal; }},
        {u"GEONAME = 'Nowhere'", true, [](const Row&) { return false; }},
        {u"GEONAME <> 'Nowhere'", false, [](const Row&) { return true; }},
        {u"GEONAME > 'M'", false, [&](const Row& r) { return r.name > u"M"; }},
        {u"POP_CAT = 2", false, [](const Row& r) { return r.pop == 2; }},
        {u"POP_CAT <> 2", false, [](const Row& r) { return r.pop != 2; }},
        {u"POP_CAT > 2", false, [](const Row& r) { return r.pop > 2; }},
        {u"3 <= POP_CAT", false, [](const Row& r) { return r.pop >= 3; }},
        {u"SCALE_CAT = 1", false, [](const Row& r) { return r.scale == 1; }},
        {u"POPPLACE_I = 38 and POP_CAT = 2", false, [](const Row& r) { return r.id == 38 && r.pop == 2; }},
        {u"POPPLACE_I < 100 or POPPLACE_I > 300", true, [](const Row& r) { return r.id < 100 || r.id > 300; }},
        {u"POPPLACE_I < 100 and not (POPPLACE_I = 55)", true, [](const Row& r) { return r.id < 100 && r.id != 55; }},
        {u"not (POPPLACE_I < 100)", true, [](const Row& r) { return r.id >= 100; }},
        {u"not (POP_CAT = 2)", false, [](const Row& r) { return r.pop != 2; }},
        {u"not (GEONAME like 'Saint%')", false,
         [](const Row& r) { return r.name.rfind(u"Saint", 0) != 0; }},
        {u"POPPLACE_I IN (38, 52, 55)", true, [](const Row& r) { return r.id == 38 || r.id == 52 || r.id == 55; }},
        {u"POPPLACE_I NOT IN (38, 52)", true, [](const Row& r) { return r.id != 38 && r.id != 52; }},
        {u"POP_CAT IN (3, 4)", false, [](const Row& r) { return r.pop == 3 || r.pop == 4; }},
        {u"POP_CAT NOT IN (1)", false, [](const Row& r) { return r.pop != 1; }},
        {u"SCALE_CAT IN (2, 3)", false, [](const Row& r) { return r.scale == 2 || r.scale == 3; }},
        {u"POPPLACE_I between 50 and 60", false, [](const Row& r) { return r.id >= 50 && r.id <= 60; }},
        {u"POPPLACE_I not between 50 and 60", false, [](const Row& r) { return r.id < 50 || r.id > 60; }},
        {u"GEONAME like 'Saint%'", false, [](const Row& r) { return r.name.rfind(u"Saint", 0) == 0; }},
        {u"GEONAME IS NULL", false, [](const Row&) { return false; }},
        {u"1 = 1", true, [](const Row&) { return true; }},
        {u"1 = 2", true, [](const Row&) { return false; }},
        {u"'a' = 'A'", true, [](const Row&) { return false; }},
        {u"POPPLACE_I = 4294967334", false, [](const Row&) { return false; }},  // 2^32 + 38
        {u"UPPER(GEONAME) = 'MONTRÉAL'", false, [&](const Row& r) { return r.name == montreal; }},
        {u"POPPLACE_I = ABS(-38)", true, [](const Row& r) { return r.id == 38; }},
        {u"POPPLACE_I = 30 + 8", true, [](const Row& r) { return r.id == 38; }},
        {u"POPPLACE_I = MOD(-7, 3) + 39", true, [](const Row& r) { return r.id == 38; }},
        {u"POPPLACE_I + 1 = 39", false, [](const Row& r) { return r.id == 38; }},
        {u"POPPLACE_I = POP_CAT", false, [](const Row& r) { return r.id == r.pop; }},
        {u"POPPLACE_I <= -1 or GEONAME = 'Montréal'", true, [&](const Row& r) { return r.name == montreal; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.condition));
        CMyUnkPtr<CLookupTable> table;
        // A new table for each case, so stored keys and search counters do not carry over.
        CreateCounted<PlacesTable>(table);
        CExprIndexQuery query;
        ASSERT_TRUE(query.Attach(table, 1));
        CRecordSetPtr set;
        // Starts as the opposite of what is expected, so the check below passes only if Select
        // sets it.
        bool exact = !c.exact;
        ASSERT_TRUE(query.Select(c.condition, set, exact));
        EXPECT_EQ(exact, c.exact);
        std::vector<ULONG> got;
        // The records must come out in ascending order: the exact comparison includes the order,
        // and std::includes requires both ranges to be sorted.
        ASSERT_TRUE(ReadRecordSet(*set, got));
        const std::vector<ULONG> expected = Scan(c.scan);
        if (exact) {
            EXPECT_EQ(got, expected);
        } else {
            // A superset: filtering it by the condition gives the scan.
            EXPECT_TRUE(std::includes(got.begin(), got.end(), expected.begin(), expected.end()));
            std::vector<ULONG> filtered;
            // Filtering must bring back the scan without duplicates, which std::includes alone
            // would let through.
            for (ULONG r : got)
                if (c.scan(Places()[r])) filtered.push_back(r);
            EXPECT_EQ(filtered, expected);
        }
    }
}

TEST(IndexQuery, SetTreesAndFailures) {
    // Kept under its own type to reach the search counters; the table pointer below refers to the
    // same object.
    CMyUnkPtr<PlacesTable> places;
    CreateCounted<PlacesTable>(places);
    CMyUnkPtr<CLookupTable> table;
    table.AssignFrom(places);
    CExprIndexQuery query;
    ASSERT_TRUE(query.Attach(table, 1));
    // A query accepts one table only; a second Attach is refused, even with the same table.
    EXPECT_FALSE(query.Attach(table, 1));

    CRecordSetPtr set;
    bool exact = false;
    ASSERT_TRUE(query.Select(u"POPPLACE_I = 38 and POPPLACE_I < 100", set, exact));
    // The cast shows how the answer was built: "and" becomes an intersection node over its two
    // operands.
    auto* node = dynamic_cast<CRecordSetNode*>(set.Object());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetOperation(), CRecordSetNode::kIntersection);
    ASSERT_TRUE(query.Select(u"not (POPPLACE_I = 38)", set, exact));
    node = dynamic_cast<CRecordSetNode*>(set.Object());
    ASSERT_NE(node, nullptr);
    // An exact answer can be negated as a difference, and the result stays exact.
    EXPECT_EQ(node->GetOperation(), CRecordSetNode::kDifference);
    EXPECT_TRUE(exact);
    ASSERT_TRUE(query.Select(u"GEONAME = 'Nowhere'", set, exact));
    EXPECT_NE(dynamic_cast<CEmptyRecordSet*>(set.Object()), nullptr);

    // One search over three keys.
    const int before = places->m_indexes[0]->searches;
    ASSERT_TRUE(query.Select(u"POPPLACE_I IN (38, 52, 55)", set, exact));
    EXPECT_EQ(places->m_indexes[0]->searches, before + 1);

    // These must fail as a whole rather than select nothing: a remainder by zero, an IN list
    // mixing a number and a text, an unknown field and an incomplete comparison.
    EXPECT_FALSE(query.Select(u"POPPLACE_I = MOD(7, 0)", set, exact));
    EXPECT_FALSE(query.Select(u"POPPLACE_I IN (1, 'x')", set, exact));
    EXPECT_FALSE(query.Select(u"NOSUCH = 1", set, exact));
    EXPECT_FALSE(query.Select(u"POPPLACE_I = ", set, exact));

    // Even a condition that needs no field fails before a table is attached.
    CExprIndexQuery detached;
    EXPECT_FALSE(detached.Select(u"1 = 1", set, exact));
}

// Conditions made only of constants are true or false for the whole table, so the number of
// records shows the computed truth: 192 or 0.
TEST(IndexQuery, FoldsTheSqlFunctions) {
    CMyUnkPtr<CLookupTable> table;
    CreateCounted<PlacesTable>(table);
    CExprIndexQuery query;
    ASSERT_TRUE(query.Attach(table, 1));
    // The rows pin the edge cases. SUBSTRING treats a start of 0 like 1 and shortens a length that
    // runs past the end. CEILING and TRUNCATE of a negative number move toward zero, FLOOR away
    // from it. ROUND with -2 works on the hundreds, so 1234.5 becomes 1200, and ROUND(2.5, 0) goes
    // up to 3. MOD takes the sign of its first argument.
    const struct {
        const char16_t* condition;
        bool truth;
    } cases[] = {
        {u"SUBSTRING('abcdef', 0, 2) = 'ab'", true}, {u"SUBSTRING('abcdef', 1, 2) = 'ab'", true},
        {u"SUBSTRING('abc', 2, 10) = 'bc'", true},   {u"CEILING(-1.5) = -1", true},
        {u"FLOOR(-1.5) = -2", true},                 {u"TRUNCATE(-1.57, 1) = -1.5", true},
        {u"ROUND(1234.5, -2) = 1200.0", true},       {u"ROUND(2.5, 0) = 3", true},
        {u"SIGN(-0.1) = -1", true},                  {u"SIGN(0.0) = 0", true},
        {u"MOD(-7, 3) = -1", true},                  {u"MOD(7, -3) = 1", true},
        {u"POWER(2, 10) = 1024", true},              {u"CHAR_LENGTH('abc') = 3", true},
        {u"CONCAT('ab', 'c') = 'abc'", true},        {u"LOWER('AB') = 'ab'", true},
        {u"ACOS(1) = 0.0", true},                    {u"LOG10(1000) = 3", true},
        {u"ROUND(0.123456789012, 11) = 0.12345678901", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.condition));
        CRecordSetPtr set;
        bool exact = false;
        ASSERT_TRUE(query.Select(c.condition, set, exact));
        // No index is involved, so the answer must be exact for false conditions as well as true
        // ones.
        EXPECT_TRUE(exact);
        std::vector<ULONG> got;
        ASSERT_TRUE(ReadRecordSet(*set, got));
        EXPECT_EQ(got.size(), c.truth ? 192u : 0u);
    }
}
