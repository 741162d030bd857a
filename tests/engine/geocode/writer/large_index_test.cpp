// Indexes past the sizes the writer keeps in memory: their rows, keys and
// key groups wait in temporary streams. Every key lists the rows a scan of
// the table gives, whether the keys arrive in order (one key variant) or
// not (two variants), with a filter field whose one large filter text is
// indexed among many small ones, and with one whose texts each get a key
// tree of several nodes and a prefix tree.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/engine/geocode/writer/LookupIndexOracle.h"
#include "tests/engine/geocode/writer/RowsInMemory.h"
#include "tests/support/TempDir.h"

namespace {

using namespace geocode;
using namespace geocode::testing;

const GUID kSet = {0x7A11E, 0x42, 0x17, {8, 7, 6, 5, 4, 3, 2, 1}};

// 110,000 rows: names of nine or ten letters (every fifth repeats an
// earlier one, every 97th is empty, some carry É), one of 40 cities; one
// region for all but every 20th row, which is in one of 997 others; one of
// 60 districts of growing sizes.
std::vector<std::vector<std::u16string>> Rows() {
    std::vector<std::vector<std::u16string>> rows;
    for (std::uint32_t i = 0; i < 110000; ++i) {
        std::uint32_t v = i % 5 == 4 ? (i * 7919u) % i : i * 2654435761u;
        std::u16string name;
        for (int k = 0; k < 9 + static_cast<int>(i % 2); ++k, v /= 26) name.push_back(static_cast<char16_t>(u'a' + v % 26));
        if (i % 11 == 0) name[2] = u'\u00C9';
        if (i % 97 == 0) name.clear();
        std::u16string region = u"Main";
        if (i % 20 == 0) {
            region = u"R";
            for (const char c : std::to_string(i % 997)) region.push_back(static_cast<char16_t>(c));
        }
        std::u16string district = u"D";
        std::uint32_t d = 0;  // district d holds 2d + 1 of every 3600 rows: trees of many shapes
        while ((d + 1) * (d + 1) <= i % 3600) ++d;
        for (const char c : std::to_string(d)) district.push_back(static_cast<char16_t>(c));
        rows.push_back({name, u"City" + std::u16string(1, static_cast<char16_t>(u'A' + i % 40)), region, district});
    }
    return rows;
}

TEST(LookupIndexWriter, LargeIndexesListWhatTheirRowsHold) {
    const auto rows = Rows();
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i][2] == u"Main") bytes += CExternalSorter::RecordBytes(rows[i][0].size());
    ASSERT_GT(bytes, 1u << 22);  // past what the writer sorts into memory, even the large filter text alone
    enum { kName, kNameAndCity, kNameByRegion, kNameByDistrict };
    for (const int fields : {kName, kNameAndCity, kNameByRegion, kNameByDistrict}) {
        SCOPED_TRACE(fields == kName                ? "name alone"
                     : fields == kNameAndCity       ? "name and city, key field city"
                     : fields == kNameByRegion      ? "name, filter field region"
                                                    : "name, filter field district");
        LookupFieldsInfo info;
        info.features = {LookupFieldInfo{u"Name", 1, {0}, {}, {}}};
        info.keyField = u"Name";
        if (fields == kNameAndCity) {
            info.features.push_back(LookupFieldInfo{u"City", 1, {1}, {}, {}});
            info.keyField = u"City";
        }
        if (fields == kNameByRegion) info.filters = {LookupFieldInfo{u"Region", 1, {2}, {}, {}}};
        if (fields == kNameByDistrict) info.filters = {LookupFieldInfo{u"District", 1, {3}, {}, {}}};
        info.plain = {u'E'};
        info.marked = {u'\u00C9'};
        CRowsInMemory table(kSet, {u"NAME", u"CITY", u"REGION", u"DISTRICT"}, rows);
        testsupport::TempDir dir("large-index");
        const std::string path = dir.File("i.idx");
        WriteFileReplacing(path, LookupIndexWriter().Write(table, info));
        LookupIndexModel model;
        ASSERT_TRUE(model.Load(path, {}, [](GUID& g) {
            g = kSet;
            return true;
        })) << model.Error();
        const IndexListing listed = ModelListing(model);
        if (fields == kNameByRegion) {
            ASSERT_EQ(listed.size(), 998u);
            EXPECT_GT(listed.at(u"MAIN").size(), 75000u);
        } else if (fields == kNameByDistrict) {
            ASSERT_EQ(listed.size(), 60u);
            EXPECT_GT(listed.at(u"D59").size(), 2500u);  // more than five nodes of 500 keys
        } else {
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_GT(listed.begin()->second.size(), fields == kNameAndCity ? 150000u : 80000u);
        }
        ExpectListingsEqual(listed, ScanListing(table, info));
    }
}

// 40,000 rows: a third in one of five shared filter texts, one in 97 of
// those with no filter value, the rest each in a filter text of its own,
// long enough that the writer stops holding them to sort their distinct
// texts apart (held, they pass 4 MiB) and sorts them row by row.
TEST(LookupIndexWriter, ManyDistinctFilterTextsListWhatTheirRowsHold) {
    std::vector<std::vector<std::u16string>> rows;
    std::size_t distinct = 5;
    for (std::uint32_t i = 0; i < 40000; ++i) {
        std::u16string name = u"N";
        for (std::uint32_t v = i * 2654435761u % 4000; v; v /= 10) name.push_back(static_cast<char16_t>(u'0' + v % 10));
        std::u16string filter;
        if (i % 97 == 0) {
        } else if (i % 3 == 0) {
            filter = u"Shared" + std::u16string(1, static_cast<char16_t>(u'0' + i % 5));
        } else {
            filter.assign(50, u'x');
            for (const char c : std::to_string(i)) filter.push_back(static_cast<char16_t>(c));
            ++distinct;
        }
        rows.push_back({name, filter});
    }
    LookupFieldsInfo info;
    info.features = {LookupFieldInfo{u"Name", 1, {0}, {}, {}}};
    info.keyField = u"Name";
    info.filters = {LookupFieldInfo{u"Filter", 1, {1}, {}, {}}};
    CRowsInMemory table(kSet, {u"NAME", u"FILTER"}, rows);
    testsupport::TempDir dir("distinct-filters");
    const std::string path = dir.File("i.idx");
    WriteFileReplacing(path, LookupIndexWriter().Write(table, info));
    LookupIndexModel model;
    ASSERT_TRUE(model.Load(path, {}, [](GUID& g) {
        g = kSet;
        return true;
    })) << model.Error();
    const IndexListing listed = ModelListing(model);
    ASSERT_EQ(listed.size(), distinct);
    EXPECT_GT(listed.at(u"SHARED3").size(), 500u);
    ExpectListingsEqual(listed, ScanListing(table, info));
}

// 12,000 rows in a case-blind index with É folded to E: filter texts of
// other spellings than one another only where the case says, names so
// only where the case says, or both; every key lists the rows a scan
// gives, under one filter text per spelling group.
TEST(LookupIndexWriter, TextsEqualInOtherSpellingsListWhatTheirRowsHold) {
    struct SCase {
        const char* name;
        bool filterSpellings, nameSpellings;
    };
    for (const SCase& c : {SCase{"one spelling each", false, false}, SCase{"filter spellings", true, false},
                           SCase{"name spellings", false, true}, SCase{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::u16string>> rows;
        for (std::uint32_t i = 0; i < 12000; ++i) {
            const std::uint32_t v = i * 2654435761u;
            std::u16string filter = u"region" + std::u16string(1, static_cast<char16_t>(u'a' + v % 7));
            if (c.filterSpellings && i % 3 == 1) filter[0] = u'R';
            std::u16string name = u"Ecole" + std::u16string(1, static_cast<char16_t>(u'a' + (v >> 8) % 26));
            if (c.nameSpellings && i % 5 == 2) name[0] = u'\u00C9';
            if (c.nameSpellings && i % 5 == 3) name[1] = u'C';
            rows.push_back({name, filter});
        }
        LookupFieldsInfo info;
        info.features = {LookupFieldInfo{u"Name", 1, {0}, {}, {}}};
        info.keyField = u"Name";
        info.filters = {LookupFieldInfo{u"Region", 1, {1}, {}, {}}};
        info.plain = {u'E'};
        info.marked = {u'\u00C9'};
        CRowsInMemory table(kSet, {u"NAME", u"REGION"}, rows);
        testsupport::TempDir dir("spellings");
        const std::string path = dir.File("i.idx");
        WriteFileReplacing(path, LookupIndexWriter().Write(table, info));
        LookupIndexModel model;
        ASSERT_TRUE(model.Load(path, {}, [](GUID& g) {
            g = kSet;
            return true;
        })) << model.Error();
        const IndexListing listed = ModelListing(model);
        ASSERT_EQ(listed.size(), 7u);
        EXPECT_EQ(listed.at(u"REGIONA").size(), 26u);
        ExpectListingsEqual(listed, ScanListing(table, info));
    }
}

}  // namespace

namespace {

// Texts equal under the index's comparison but spelled apart ("India",
// "INDIA", "Índia"): a key group and a filter text are spelled as the
// group's lowest row id spells them, so the file's bytes are the same
// under any sort budget (a small one cuts the sort into many runs).
TEST(LookupIndexWriter, SpellingOfTheLowestRowWhateverTheSortBudget) {
    constexpr std::uint32_t kGroups = 2000, kPerGroup = 10;
    auto spelling = [](std::uint32_t g, std::uint32_t s) {
        static const char16_t* const forms[] = {u"India", u"INDIA", u"\u00CDndia"};
        std::u16string t = forms[s % 3];
        for (const char c : std::to_string(g)) t.push_back(static_cast<char16_t>(c));
        return t;
    };
    auto region = [](std::uint32_t c, std::uint32_t s) {
        return std::u16string(s % 2 ? u"Region" : u"region") + static_cast<char16_t>(u'0' + c);
    };
    std::vector<std::vector<std::u16string>> rows(kGroups * kPerGroup);
    for (std::uint32_t k = 0; k < kPerGroup; ++k)
        for (std::uint32_t g = 0; g < kGroups; ++g)
            rows[k * kGroups + g] = {spelling(g, g + k), region(g % 5, g + k)};
    std::set<std::u16string> names, regions;
    for (std::uint32_t g = 0; g < kGroups; ++g) names.insert(spelling(g, g));
    for (std::uint32_t c = 0; c < 5; ++c) regions.insert(region(c, c));

    for (const bool withFilter : {false, true}) {
        SCOPED_TRACE(withFilter ? "filter" : "no filter");
        LookupFieldsInfo info;
        info.features = {LookupFieldInfo{u"Name", 1, {0}, {}, {}}};
        info.keyField = u"Name";
        if (withFilter) info.filters = {LookupFieldInfo{u"Region", 1, {1}, {}, {}}};
        info.plain = {u'I'};
        info.marked = {u'\u00CD'};
        CRowsInMemory table(kSet, {u"NAME", u"REGION"}, rows);
        const std::vector<std::uint8_t> bytes = LookupIndexWriter().Write(table, info);
        EXPECT_TRUE(bytes == LookupIndexWriter().SetSortBudget(1u << 16).Write(table, info));

        testsupport::TempDir dir("spellings");
        const std::string path = dir.File("i.idx");
        WriteFileReplacing(path, bytes);
        LookupIndexModel model;
        ASSERT_TRUE(model.Load(path, {}, [](GUID& g) {
            g = kSet;
            return true;
        })) << model.Error();
        std::set<std::u16string> keys;
        for (std::uint32_t i = 0; i < model.KeyStorage()->GetCount(); ++i) keys.insert(model.KeyStorage()->Get(i));
        EXPECT_TRUE(keys == names) << keys.size();
        if (withFilter) {
            std::set<std::u16string> tokens;
            CTextStorageI& t = *model.TokenStorages().at(0);
            for (std::uint32_t i = 0; i < t.GetCount(); ++i) tokens.insert(t.Get(i));
            EXPECT_TRUE(tokens == regions);
        }
    }
}

}  // namespace
