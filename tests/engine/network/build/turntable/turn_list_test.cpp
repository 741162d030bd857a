/*
 * Checks how turns held as street record lists are compared, sorted and thinned out before a turn
 * table is built from them. CompareTurns gives the sort order and CompareTurnSuffix tells whether
 * one turn ends with another; CTurnList::Filter shows the effect of both, taking a source list, an
 * optional time-domain table, an ascending list of turn IDs with invalid time domains, and a flag
 * that drops simple two-street turns. What Filter drops is reported through a RecordingSink, so
 * the tests compare both the surviving IDs and the posted codes.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/network/build/turntable/TurnList.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/engine/network/build/RecordingSink.h"

using namespace netbuild;

namespace {

// The default direction of -1 leaves the turn without one, as GetDirection then returns false.
CMyUnkPtr<CTurnRecordList> Turn(std::uint64_t id, std::initializer_list<std::int32_t> records, int direction = -1) {
    CMyUnkPtr<CTurnRecordList> t(new CTurnRecordList(id));
    for (std::int32_t r : records) t->AddRecord(r);
    t->SetDirection(direction);
    return t;
}

CMyUnkPtr<CTurnList> List(std::initializer_list<CMyUnkPtr<CTurnRecordList>> turns) {
    CMyUnkPtr<CTurnList> l(new CTurnList);
    for (const auto& t : turns) l->Add(t);
    return l;
}

// Keeps the list's own order, so comparing the result also checks how Filter sorted the turns.
std::vector<std::uint64_t> Ids(const CTurnList& list) {
    std::vector<std::uint64_t> ids;
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        CMyUnkPtr<CTurnRecordList> t;
        EXPECT_TRUE(list.GetAt(i, t));
        ids.push_back(t->GetTurnId());
    }
    return ids;
}

std::vector<int> Codes(const buildtest::RecordingSink& sink) {
    std::vector<int> codes;
    for (const auto& [level, code, text] : sink.posts) codes.push_back(code);
    return codes;
}

// Time-domain records {turn, start, end, type}: type 1 "R", 0 "T".
void AddDomain(CTurnEdgeTable& table, std::uint64_t id, std::uint32_t type) {
    // The table takes the 64-bit turn ID as two 32-bit words, the low one first.
    table.Add(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32), 0, 100, type);
}

}  // namespace

TEST(TurnRecordList, RecordsDirectionAndBounds) {
    // The ID needs more than 32 bits, so a cut to one word would read back as 2 and fail below.
    auto t = Turn(0x100000002ull, {4, 9}, 1);
    std::int32_t v = 0;
    EXPECT_EQ(t->GetCount(), 2u);
    EXPECT_TRUE(t->GetRecord(1, &v));
    EXPECT_EQ(v, 9);
    EXPECT_FALSE(t->GetRecord(2, &v));
    EXPECT_TRUE(t->GetDirection(&v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(t->GetTurnId(), 0x100000002ull);
    t->SetDirection(-1);
    EXPECT_FALSE(t->GetDirection(&v));
    // Neither -1 nor 7 is a direction, so GetDirection returns false for both; 0 and 1 are the
    // values that count.
    t->SetDirection(7);
    EXPECT_FALSE(t->GetDirection(&v));
    CMyUnkPtr<CTurnRecordList> out;
    EXPECT_FALSE(List({t})->GetAt(1, out));
}

TEST(TurnList, SuffixAndTurnOrder) {
    // suffix is 0 when one turn ends with the other, otherwise the sign of the first difference
    // counted from the last record. order is the full sort order, which goes on to length,
    // direction and turn ID where the suffix test finds no difference.
    struct Case {
        CMyUnkPtr<CTurnRecordList> a, b;
        int suffix, order;
    } cases[] = {
        {Turn(1, {5, 7}), Turn(2, {3, 5, 7}), 0, -1},       // a ends b
        {Turn(1, {5, 7}), Turn(2, {5, 7, 9}), -1, -1},      // 7 < 9
        {Turn(1, {5, 8}), Turn(2, {6, 7}), 1, 1},           // last records first
        {Turn(1, {5, 7}, 1), Turn(2, {5, 7}, 0), 1, 1},     // directions where the first records meet
        {Turn(1, {5, 7}, 1), Turn(2, {5, 7}), 0, -1},       // with a direction before without
        {Turn(1, {3, 5, 7}, 0), Turn(2, {5, 7}, 1), 0, 1},  // directions only on equal lengths
        {Turn(9, {5, 7}), Turn(2, {5, 7}), 0, 1},           // then the turn ID
        {Turn(1, {}), Turn(2, {5}), 0, -1},
        {Turn(1, {-1}), Turn(2, {5}), 1, 1},                // records compared unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a->GetTurnId() * 100 + c.b->GetCount());
        EXPECT_EQ(CompareTurnSuffix(*c.a, *c.b), c.suffix);
        // Swapping the arguments must flip the sign, or sorting with these functions would have no
        // consistent result.
        EXPECT_EQ(CompareTurnSuffix(*c.b, *c.a), -c.suffix);
        EXPECT_EQ(CompareTurns(*c.a, *c.b), c.order);
        EXPECT_EQ(CompareTurns(*c.b, *c.a), -c.order);
    }
    EXPECT_TRUE(IsTwoSegmentTurn(*Turn(1, {4, 5})));
    // Two entries are not enough: the records have to differ, so a turn from a street back into
    // itself is not a two-segment turn.
    EXPECT_FALSE(IsTwoSegmentTurn(*Turn(1, {4, 4})));
    EXPECT_FALSE(IsTwoSegmentTurn(*Turn(1, {4, 5, 6})));
}

TEST(TurnList, ContainedTurnsAreRemoved) {
    buildtest::RecordingSink sink;
    // Sorted by last record first, with shorter turns before longer ones, the list runs 10, 20,
    // 30. A turn therefore comes after any shorter turn it ends with.
    CTurnList list(&sink);
    // B = (3, 5, 7) ends with A = (5, 7); C = (5, 7, 9) does not.
    list.Filter(*List({Turn(20, {3, 5, 7}), Turn(30, {5, 7, 9}), Turn(10, {5, 7})}), nullptr, {}, false);
    EXPECT_EQ(Ids(list), (std::vector<std::uint64_t>{10, 30}));
    ASSERT_EQ(sink.posts.size(), 2u);
    EXPECT_EQ(sink.posts[0], (buildtest::RecordingSink::Post{
                                 1, 2015, u"Turn restriction ID 10 is a part of turn restriction ID 20. "
                                          u"Turn restriction ID 20 is ignored"}));
    EXPECT_EQ(sink.posts[1], (buildtest::RecordingSink::Post{1, 2016, u"1 turns are ignored due being parts of other turns."}));

    // One shorter turn removes every following turn that ends with it.
    sink.posts.clear();
    // The same list is filled again: each Filter call replaces the previous result and does not
    // add to it.
    list.Filter(*List({Turn(4, {1, 5, 7}), Turn(3, {2, 5, 7}), Turn(2, {9, 1, 5, 7}), Turn(1, {5, 7})}), nullptr, {},
                false);
    EXPECT_EQ(Ids(list), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(Codes(sink), (std::vector<int>{2015, 2015, 2015, 2016}));

    // Equal records: opposite directions both stay; without a direction
    // the turn goes.
    sink.posts.clear();
    list.Filter(*List({Turn(1, {5, 7}, 1), Turn(2, {5, 7}, 0), Turn(3, {5, 7})}), nullptr, {}, false);
    // Direction 0 sorts before 1, so turn 2 precedes turn 1. Turn 3 has no direction, sorts after
    // both and counts as ending with them.
    EXPECT_EQ(Ids(list), (std::vector<std::uint64_t>{2, 1}));
    EXPECT_EQ(Codes(sink), (std::vector<int>{2015, 2016}));

    // Without a sink the same turns go and nothing is said.
    CTurnList quiet;
    quiet.Filter(*List({Turn(20, {3, 5, 7}), Turn(10, {5, 7})}), nullptr, {}, false);
    EXPECT_EQ(Ids(quiet), (std::vector<std::uint64_t>{10}));
}

TEST(TurnList, SimpleTurnsAreLeftToThePairFile) {
    buildtest::RecordingSink sink;
    CTurnEdgeTable domains;
    AddDomain(domains, 2, 1);
    CTurnList list(&sink);
    // 1: two streets, no time domain: dropped silently. 2: with a time
    // domain: kept. 3: the same street twice: kept. 4: three segments.
    const auto source = List({Turn(1, {4, 5}), Turn(2, {6, 7}), Turn(3, {8, 8}), Turn(4, {1, 2, 3})});
    list.Filter(*source, &domains, {}, true);
    // Sorted by last record: 3 for turn 4, 7 for turn 2 and 8 for turn 3.
    EXPECT_EQ(Ids(list), (std::vector<std::uint64_t>{4, 2, 3}));
    EXPECT_TRUE(sink.posts.empty());
    // With no table, turn 2 has no time domain to keep it and is dropped like turn 1.
    list.Filter(*source, nullptr, {}, true);
    EXPECT_EQ(Ids(list), (std::vector<std::uint64_t>{4, 3}));
    list.Filter(*source, nullptr, {}, false);
    EXPECT_EQ(Ids(list), (std::vector<std::uint64_t>{4, 1, 2, 3}));
}

TEST(TurnList, TimeDomainsThatCannotBeUsedDropTheTurn) {
    buildtest::RecordingSink sink;
    CTurnEdgeTable domains;
    // 5: R, R, T: values differ. 6: R, R. 7: in the invalid list with no
    // record. 8: in the invalid list but with a valid record.
    AddDomain(domains, 5, 1);
    AddDomain(domains, 6, 1);
    AddDomain(domains, 5, 1);
    AddDomain(domains, 6, 1);
    AddDomain(domains, 5, 0);
    AddDomain(domains, 8, 0);
    const auto source =
        List({Turn(5, {1, 2, 3}), Turn(6, {1, 2, 4}), Turn(7, {1, 2, 5}), Turn(8, {1, 2, 6}), Turn(9, {1, 2, 7})});
    CTurnList list(&sink);
    // Turn 7 goes because it is listed as invalid and has no record in the table. Turn 8 is listed
    // too, but its one valid record keeps it, and turn 9 appears in neither place and stays.
    list.Filter(*source, &domains, {7, 8}, true);
    EXPECT_EQ(Ids(list), (std::vector<std::uint64_t>{6, 8, 9}));
    ASSERT_EQ(sink.posts.size(), 4u);
    EXPECT_EQ(sink.posts[0], (buildtest::RecordingSink::Post{
                                 1, 2012, u"Time domain records for turn with ID=5 have multiple values. "
                                          u"Turn restriction is ignored."}));
    EXPECT_EQ(sink.posts[1], (buildtest::RecordingSink::Post{
                                 1, 2011, u"Turn restriction ID 7 is ignored. All time domain records are invalid."}));
    // The totals follow the details, with the invalid records counted before the differing values.
    EXPECT_EQ(std::get<2>(sink.posts[2]), u"1 turn restrictions are ignored due to incorrect time domain record.");
    EXPECT_EQ(std::get<2>(sink.posts[3]), u"1 turn restrictions are ignored due to different time domain values.");

    // Without a time-domain table the invalid list drops nothing.
    list.Filter(*source, nullptr, {7, 8}, true);
    // Turn 5 stays as well, since its differing values are in the table that was not passed.
    EXPECT_EQ(list.GetCount(), 5u);
}

TEST(TurnList, DetailMessagesStopBelowTheLimitAndFailuresRaise) {
    buildtest::RecordingSink sink;
    sink.limit = 3;
    CTurnEdgeTable domains;
    std::vector<std::uint64_t> invalid;
    for (std::uint64_t id = 1; id <= 5; ++id) invalid.push_back(id);
    CMyUnkPtr<CTurnList> source(new CTurnList);
    // The middle record differs from turn to turn, so no turn ends with another and the time
    // domains are the sole reason for dropping them.
    for (std::uint64_t id = 1; id <= 5; ++id) source->Add(Turn(id, {1, static_cast<std::int32_t>(id), 9}));
    CTurnList list(&sink);
    // The table is empty but must be passed, because a null table would switch the invalid list
    // off. With a limit of 3, two details are posted and then the total, which still counts all 5
    // turns.
    list.Filter(*source, &domains, invalid, false);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(Codes(sink), (std::vector<int>{2011, 2011, 2013}));
    EXPECT_EQ(std::get<2>(sink.posts.back()), u"5 turn restrictions are ignored due to incorrect time domain record.");

    // An unsorted invalid list raises -16; a failing sink stops the filter.
    EXPECT_EQ(buildtest::ErrorOf([&] { list.Filter(*source, &domains, {3, 1}, false); }).first, -16);
    sink.fail = true;
    // The invalid list is in order again here, so the exception comes from the sink.
    EXPECT_TRUE(buildtest::Raises([&] { list.Filter(*source, &domains, invalid, false); }));
}
