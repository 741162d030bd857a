/*
 * Checks the loaders that turn source columns into build tables: an id column into a sorted list
 * without duplicates, and turn rows into edge records with their time ranges. The first test reads
 * a small table file, stops a load half way and asks for a column that does not exist. The second
 * hands its rows to AddTurnRecords directly and compares the edges, the unmatched ids and the
 * warnings caught by a log scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/tables/TableLoaders.h"
#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "platform/mfc/exceptions.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

TEST(TableLoaders, IdColumnSortedOnceAndStopped) {
    testsupport::TempDir dir("loaders");
    // 4294967301 is 2^32 + 5, so it would merge with the 5 if ids were cut to 32 bits.
    buildtest::WriteTable(dir, "ids", {{"ID", true, {"5", "3", "5", "3", "4294967301"}}});
    CSourceTableReader t;
    t.OpenAttributes(dir.Win("ids.kvo"));
    std::vector<std::uint64_t> ids;
    // The column is found whatever its case: "id" here matches "ID" in the file.
    LoadIdColumn(t, u"id", {}, ids);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 5, 4294967301ull}));

    int asked = 0;
    bool stopped = false;
    try {
        // The callback answers true on its third call, which ends the load with an exception. The
        // output vector must keep the three ids of the first load, so a partial result may not
        // reach it.
        LoadIdColumn(t, u"ID", [&] { return ++asked == 3; }, ids);
    } catch (CException* e) {
        e->Delete();
        stopped = true;
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(ids.size(), 3u);  // untouched

    CNameValueTable types;
    CTurnEdgeTable edges;
    std::vector<std::uint64_t> unmatched;
    long code = 0;
    try {
        LoadTurnRecords(t, {u"ID", u"ID", u"TD", u"ID"}, types, {}, edges, unmatched);
    } catch (CIMExceptionEx* e) {
        code = e->Code();
        e->Delete();
    }
    EXPECT_EQ(code, -16);  // no field TD
}

TEST(TableLoaders, TurnRecordsByIdentifierWithTheirTimeRanges) {
    // Each row gives the turn id, a number that orders the rows of one turn, the time domain and
    // the turn type. Turn 8 has a type that is not in the table below; it yields no edge and is
    // not listed as unmatched either.
    const std::vector<STurnRow> rows = {
        {u"9", u"1", u"[(h7){h2}]", u"left"},  {u"4294967298", u"0", u"[(h8){h1}]", u"LEFT"},
        {u"9", u"0", u"[(h9){h1}]", u"Right"}, {u"7", u"0", u"[(h7", u"left"},
        {u"7", u"0", u"nonsense", u"left"},    {u"8", u"0", u"[(h1){h1}]", u"uturn"},
    };
    CNameValueTable types;
    types.Add(u"Left", 1);
    types.Add(u"Right", 2);
    struct Case {
        int limit;
        std::vector<int> codes;  // warnings in order
    };
    // Each of the two unreadable time domains posts a 2034, and 2035 closes with their count. A
    // limit of 0 drops the 2034 lines but neither 255 nor the count.
    for (const Case& c : {Case{10, {255, 2034, 2034, 2035}}, Case{0, {255, 2035}}}) {
        buildtest::LogScope log;
        log.sink.limit = c.limit;
        CTurnEdgeTable edges;
        std::vector<std::uint64_t> unmatched;
        AddTurnRecords(rows, types, edges, unmatched);
        std::vector<int> codes;
        for (const auto& post : log.sink.posts) codes.push_back(std::get<1>(post));
        EXPECT_EQ(codes, c.codes) << c.limit;
        EXPECT_EQ(log.sink.posts.back(), buildtest::RecordingSink::Post(1, 2035, u"Can not parse 2 time domain records"));
        // Both rows of turn 7 fail to parse, yet its id is listed once.
        EXPECT_EQ(unmatched, (std::vector<std::uint64_t>{7}));
        // Sorted by A, then B: 9/0 (h9) before 9/1 (h7), then 2^32 + 2.
        std::vector<STimeRangeWords> h9, h7, h8;
        ASSERT_TRUE(ParseTimeDomain(u"[(h9){h1}]", h9));
        ASSERT_TRUE(ParseTimeDomain(u"[(h7){h2}]", h7));
        ASSERT_TRUE(ParseTimeDomain(u"[(h8){h1}]", h8));
        ASSERT_EQ(edges.GetCount(), 3);
        std::uint32_t w[6];
        // The words are the low and high half of the id, the start and end of the range, the
        // number of the type, and 0. 4294967298 gives 2 and 1. It comes last because the whole id
        // is compared; by the low word alone, 2 would precede 9. "left" and "LEFT" both find type
        // 1.
        const std::uint32_t expected[3][6] = {{9, 0, h9[0].start, h9[0].end, 2, 0},
                                              {9, 0, h7[0].start, h7[0].end, 1, 0},
                                              {2, 1, h8[0].start, h8[0].end, 1, 0}};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(edges.GetAt(i, w));
            EXPECT_EQ(std::vector<std::uint32_t>(w, w + 6), std::vector<std::uint32_t>(expected[i], expected[i] + 6)) << i;
        }
        int first = -1;
        // Turn 9 has two records, and Find gives the index of the first.
        EXPECT_TRUE(edges.Find(9, &first));
        EXPECT_EQ(first, 0);
    }
}
