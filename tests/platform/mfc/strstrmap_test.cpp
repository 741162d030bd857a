#include "platform/mfc/strstrmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> Keys(const CStrStrMap& m) {
    std::vector<std::u16string> out;
    for (POSITION p = m.GetStartPosition(); p != nullptr;) {
        std::u16string k, v;
        m.GetNextAssoc(p, k, v);
        out.push_back(k);
    }
    return out;
}

// "a" (97) and "r" (114) share bucket 12 of 17, "b" (98) is in bucket 13:
// the newer "r" comes before "a", and bucket 12 before bucket 13.
TEST(StrStrMapTest, EnumeratesBucketsUpwardNewestFirst) {
    CStrStrMap m;
    m.SetAt(u"a", u"1");
    m.SetAt(u"b", u"2");
    m.SetAt(u"r", u"3");
    EXPECT_EQ(m.GetHashTableSize(), 17u);
    EXPECT_EQ(Keys(m), (std::vector<std::u16string>{u"r", u"a", u"b"}));

    m.SetAt(u"a", u"4");  // replaces in place
    EXPECT_EQ(Keys(m), (std::vector<std::u16string>{u"r", u"a", u"b"}));
    std::u16string v;
    ASSERT_TRUE(m.Lookup(u"a", v));
    EXPECT_EQ(v, u"4");
    EXPECT_FALSE(m.Lookup(u"A", v));  // exact comparison
    EXPECT_FALSE(m.Lookup(static_cast<LPCWSTR>(nullptr), v));

    m.RemoveAll();
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_TRUE(Keys(m).empty());
}

}  // namespace
