// The query cache: registered formulas found again by their tokens in
// order, and named entries by name.
#include <gtest/gtest.h>

#include "engine/network/model/QueryCache.h"

namespace {

// Carries nothing but a number, by which the tests tell which registered query a lookup returned.
class CQuery final : public IRegisteredQuery {
public:
    explicit CQuery(int id) : id(id) {}
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    int id;

private:
    CMyUnkMember<CQuery> m_member{this, FALSE};
};

CMyUnkPtr<IRegisteredQuery> Query(int id) {
    CMyUnkPtr<IRegisteredQuery> q;
    CreateCounted<CQuery>(q, id);
    return q;
}

// Returns the id of the query found, or -1 for none, so ids used here must not be negative. The
// cast holds because the tests register only CQuery objects.
int Found(const CQueryCache& cache, const char16_t* text, bool named = false) {
    CMyUnkPtr<IRegisteredQuery> out;
    const bool ok = named ? cache.FindSelectionOrNamed(text, out) : cache.FindSelection(text, out);
    return ok ? static_cast<CQuery*>(out.Object())->id : -1;
}

TEST(QueryCache, TokensInOrderFindTheIndex) {
    CMyUnkPtr<CQueryCache> cache;
    CQueryCache& c = *CreateCounted<CQueryCache>(cache);
    // Each expression gets two queries. Lookups must return the second, so the ids 10, 20 and 30
    // should not turn up below.
    ASSERT_TRUE(c.AddExpression(u"\"a\" - \"b\" > 3", Query(10), Query(1)));
    ASSERT_TRUE(c.AddExpression(u"\"type\" = 'primary' AND \"kmh\" > 30", Query(20), Query(2)));
    ASSERT_TRUE(c.AddExpression(u"\"b\" - \"a\" > 3", Query(30), Query(3)));
    ASSERT_TRUE(c.AddNamed(u"Motorways", Query(4)));
    EXPECT_FALSE(c.AddExpression(u"((", Query(0), Query(0)));
    // The unparsable text left no entry behind, and the named one is not part of this count.
    EXPECT_EQ(c.GetCount(), 3u);

    EXPECT_EQ(Found(c, u"\"a\" - \"b\" > 3"), 1);
    EXPECT_EQ(Found(c, u"\"a\"-\"b\">3"), 1);  // spacing does not count
    // The same tokens in another order are another query, never its index.
    EXPECT_EQ(Found(c, u"\"b\" - \"a\" > 3"), 3);
    // Swapping the sides of AND keeps the meaning but changes the token order, so it is a miss.
    EXPECT_EQ(Found(c, u"\"kmh\" > 30 AND \"type\" = 'primary'"), -1);
    EXPECT_EQ(Found(c, u"\"type\" = 'primary' AND \"kmh\" > 30"), 2);
    EXPECT_EQ(Found(c, u"\"type\" = 'secondary' AND \"kmh\" > 30"), -1);
    EXPECT_EQ(Found(c, u"\"a\" - \"b\" > 4"), -1);
    // Names match without regard to case.
    EXPECT_EQ(Found(c, u"motorWAYS", true), 4);
    // The combined lookup takes formula text as well as names.
    EXPECT_EQ(Found(c, u"\"a\" - \"b\" > 3", true), 1);
    EXPECT_EQ(Found(c, u"other", true), -1);

    CMyUnkPtr<CQueryExpression> e;
    ASSERT_TRUE(c.GetEntry(0, e));
    int result = -1;
    // The return value says whether the text could be parsed; result says how it compares. It is 0
    // for the same tokens in the same order and 2 here, where they are reordered.
    ASSERT_TRUE(CQueryCache::Compare(*e, u"\"b\" - \"a\" > 3", &result));
    EXPECT_EQ(result, 2);
    ASSERT_TRUE(CQueryCache::Compare(*e, u" \"a\"  -  \"b\" > 3 ", &result));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(CQueryCache::Compare(*e, u"((", &result));
    CWideString token;
    EXPECT_TRUE(e->GetToken(0, token));
    // Entries run from 0 to 2, so the named query cannot be reached as a fourth.
    EXPECT_FALSE(c.GetEntry(3, e));
}

}  // namespace
