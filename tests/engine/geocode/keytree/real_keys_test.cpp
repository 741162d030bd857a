// The GeoNames names, folded, in a key tree of fan-out 500, over in-memory
// storages and over storages and a node table in the file's codings: the
// tree holds the sorted list, and every prefix of 1 to 8 characters of 300
// random names finds exactly the keys SQLite finds with substr(k, 1, L) = ?.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <random>

#include "tests/engine/geocode/keytree/GeoNamesKeys.h"
#include "tests/engine/geocode/keytree/KeyTreeFixture.h"

namespace {

using namespace geocode;

TEST(RealKeys, GeoNamesPrefixSearchesMatchSqlite) {
    const std::vector<std::u16string> names = geocode::testing::GeoNames();
    ASSERT_EQ(names.size(), 272499u);
    CCharMap latin;
    geocode::testing::LatinPairs(latin);
    ASSERT_GT(latin.Count(), 100u);
    std::vector<std::u16string> keys;
    for (const auto& n : names) keys.push_back(geocode::testing::Fold(latin, n));
    EXPECT_EQ(geocode::testing::Fold(latin, u"Montr\u00e9al"), u"MONTREAL");
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<SKeyValue> records;
    for (std::size_t i = 0; i < keys.size(); ++i) records.push_back({keys[i], static_cast<std::uint32_t>(i)});
    geocode::testing::TreeFixture plain(records, 500);
    geocode::testing::CodedTreeFixture coded(records, 500);
    // The coded key storage reads back as written, cache misses and all.
    ASSERT_EQ(coded.keys->GetCount(), coded.written.size());
    for (std::uint32_t i = 0; i < coded.keys->GetCount(); ++i) ASSERT_EQ(coded.keys->Get(i), coded.written[i]) << i;
    std::size_t raw = 0;
    for (const auto& k : keys) raw += 2 * (k.size() + 1);
    EXPECT_LT(coded.bytes.size(), raw / 2);  // the block, its node table and all three storages
    CLookupBTree* trees[] = {plain.tree.get(), coded.tree.get()};

    // Get(i): the walk from the first key is the sorted list, with its RIDs.
    for (CLookupBTree* tree : trees) {
        STreePosition p = tree->First();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(std::u16string(tree->Key(p)), keys[i]) << i;
            ASSERT_EQ(tree->Value(p), i);
            ASSERT_EQ(tree->Next(p), i + 1 < keys.size());
        }
    }

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(k TEXT)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?)", -1, &insert, nullptr);
    for (const auto& k : keys) {
        sqlite3_bind_text16(insert, 1, k.data(), static_cast<int>(k.size() * 2), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    std::vector<sqlite3_stmt*> queries(9, nullptr);
    for (int l = 1; l <= 8; ++l) {
        const std::string s = std::to_string(l);
        sqlite3_exec(db, ("CREATE INDEX i" + s + " ON t(substr(k, 1, " + s + "))").c_str(), nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, ("SELECT k FROM t WHERE substr(k, 1, " + s + ") = ? ORDER BY k").c_str(), -1,
                           &queries[static_cast<std::size_t>(l)], nullptr);
    }

    const CCharMap none;
    const CPrefixMatcher matcher(none, false);
    std::mt19937 rng(41);
    std::size_t searched = 0;
    for (int i = 0; i < 300; ++i) {
        const std::u16string name = geocode::testing::Fold(latin, names[rng() % names.size()]);
        for (std::size_t l = 1; l <= 8 && l <= name.size(); ++l) {
            const std::u16string prefix = name.substr(0, l);
            sqlite3_stmt* q = queries[l];
            sqlite3_bind_text16(q, 1, prefix.data(), static_cast<int>(prefix.size() * 2), SQLITE_STATIC);
            std::vector<std::u16string> want;
            while (sqlite3_step(q) == SQLITE_ROW)
                want.emplace_back(static_cast<const char16_t*>(sqlite3_column_text16(q, 0)),
                                  static_cast<std::size_t>(sqlite3_column_bytes16(q, 0)) / 2);
            sqlite3_reset(q);
            for (CLookupBTree* tree : trees) {
                std::vector<std::u16string> got;
                STreePosition from;
                if (tree->Search(prefix.c_str(), matcher, from)) {
                    CListCursor c(*tree, from, {},
                                  [&](const char16_t* k) { return matcher.Accepts(prefix.c_str(), k); });
                    for (STreePosition at; c.Next(at);) got.emplace_back(tree->Key(at));
                    // The same keys through a cursor on the range [first, last].
                    STreePosition last = from;
                    for (std::size_t n = 1; n < got.size(); ++n) tree->Next(last);
                    CListCursor range(*tree, from, last);
                    std::size_t n = 0;
                    for (STreePosition at; range.Next(at);) ++n;
                    ASSERT_EQ(n, got.size());
                }
                ASSERT_EQ(got, want) << "prefix of length " << l << (tree == plain.tree.get() ? "" : ", coded");
            }
            ++searched;
        }
    }
    EXPECT_GT(searched, 1500u);
    for (sqlite3_stmt* q : queries) sqlite3_finalize(q);
    sqlite3_close(db);
}

}  // namespace
