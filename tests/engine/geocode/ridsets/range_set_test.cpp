// Range sets and record ids browsed block by block.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "engine/geocode/ridsets/RangeSet.h"

namespace {

using geocode::CRangeSet;
using geocode::SRange;

std::vector<SRange> After(std::vector<SRange> stored, SRange added) {
    CRangeSet s;
    for (const SRange& r : stored) s.Add(r);
    s.Add(added);
    return s.Ranges();
}

TEST(RangeSet, AddCases) {
    struct Case {
        std::vector<SRange> stored;
        SRange added;
        std::vector<SRange> expected;
    };
    const Case cases[] = {
        {{{7, 7}}, {1, 0}, {{7, 7}}},                  // empty range: unchanged
        {{{7, 7}}, {7, 7}, {{7, 7}}},                  // the same range once
        {{{1, 10}}, {1, 20}, {{1, 20}}},               // shares the low bound: united
        {{{1, 10}}, {3, 4}, {{1, 10}}},                // inside: unchanged
        {{{5, 5}, {7, 7}}, {6, 6}, {{5, 5}, {6, 6}, {7, 7}}},  // matches neither: kept apart
        {{{1, 3}, {5, 8}, {10, 12}}, {4, 9}, {{1, 12}}},       // holds one, touches both neighbours
        {{}, {-5, -2}, {{-5, -2}}},
    };
    for (const Case& c : cases) EXPECT_EQ(After(c.stored, c.added), c.expected);
}

struct RowCracker final : geocode::CIdCrackerI {
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> ids;
    bool CrackId(std::uint32_t id, std::uint32_t* block, std::uint32_t* row) const override {
        auto it = ids.find(id);
        if (it == ids.end()) return false;
        *block = it->second.first;
        *row = it->second.second;
        return true;
    }
    bool MakeId(std::uint32_t, std::uint32_t, std::uint32_t*) const override { return false; }
    CMyUnknownI* GetCountedMember() override { return nullptr; }
};

std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> Browse(geocode::CBlockIdBrowser& b) {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> out;
    EXPECT_TRUE(b.Reset());
    std::uint32_t block;
    CMyUnkPtr<geocode::CObjectIdBrowser> ids;
    while (b.Next(&block, ids)) {
        std::uint32_t no;
        EXPECT_FALSE(ids->Next(&no));  // done until Reset
        EXPECT_TRUE(ids->Reset());
        std::vector<std::uint32_t> rows;
        for (std::uint32_t id; ids->Next(&id);) rows.push_back(id);
        EXPECT_TRUE(ids->IsDone());
        out.emplace_back(block, rows);
    }
    EXPECT_TRUE(b.IsDone());
    return out;
}

TEST(BlockIdBrowser, BlocksAscendingIdsSortedAndUnique) {
    RowCracker c;
    c.ids = {{10, {0, 7}}, {11, {0, 5}}, {12, {0, 6}}, {13, {0, 9}}, {14, {0, 5}},
             {20, {7, 3}}, {21, {2, 1}}, {22, {7, 4}}, {23, {7, 3}}};
    geocode::CBlockIdBrowser b;
    ASSERT_TRUE(b.Build({10, 11, 12, 13, 14}, c));
    using Blocks = std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>;
    EXPECT_EQ(Browse(b), (Blocks{{0, {5, 6, 7, 9}}}));
    ASSERT_TRUE(b.Build({20, 21, 22, 23}, c));
    EXPECT_EQ(Browse(b), (Blocks{{2, {1}}, {7, {3, 4}}}));
    EXPECT_EQ(Browse(b), (Blocks{{2, {1}}, {7, {3, 4}}}));  // Reset starts over
    ASSERT_TRUE(b.Build({}, c));
    EXPECT_TRUE(b.Reset());
    EXPECT_TRUE(b.IsDone());
    EXPECT_FALSE(b.Build({99}, c));  // an id that does not crack
    EXPECT_FALSE(b.Reset());
}

TEST(BlockIdBrowser, RandomIdsBrowseAsTheSortedUniqueList) {
    std::mt19937 rng(41);
    RowCracker c;
    std::vector<std::uint32_t> ids;
    std::map<std::uint32_t, std::set<std::uint32_t>> expected;
    for (std::uint32_t id = 0; id < 3000; ++id) c.ids[id] = {id / 256, id % 256};
    for (int i = 0; i < 5000; ++i) {
        const std::uint32_t id = rng() % 3000;
        ids.push_back(id);
        expected[id / 256].insert(id % 256);
    }
    geocode::CBlockIdBrowser b;
    ASSERT_TRUE(b.Build(ids, c));
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> want;
    for (const auto& [block, rows] : expected) want.emplace_back(block, std::vector<std::uint32_t>(rows.begin(), rows.end()));
    EXPECT_EQ(Browse(b), want);
}

}  // namespace
