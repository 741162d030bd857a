// Composite key maps and part-number rows.
#include <gtest/gtest.h>

#include "engine/geocode/writer/KeyRows.h"

namespace {

using namespace geocode;

TEST(KeyRows, RowsOfPartNumbers) {
    CPartTextMap street(true), zip(true);
    street.Assign(u"MAIN", 1);
    street.Assign(u"OAK", 2);
    street.Assign(u"MAIN", 3);  // replaces
    zip.Assign(u"94607", 1);
    CKeyRowConverter c;
    c.Init({&street, &zip});
    c.AddRow(u"MAIN\r94607");
    c.AddRow(u"OAK\r");
    c.AddRow(u"\r94607");
    EXPECT_EQ(c.Rows(), (std::vector<std::vector<std::uint32_t>>{{3, 1}, {2, 0}, {0, 1}}));
    EXPECT_THROW(c.AddRow(u"MAIN"), std::invalid_argument);
    EXPECT_THROW(c.AddRow(u"ELM\r94607"), std::invalid_argument);
}

TEST(KeyRows, FoldingMapSharesEntries) {
    CKeyValueListMap map(false);
    map.GetOrAdd(u"Main").push_back(1);
    map.GetOrAdd(u"MAIN").push_back(2);
    map.GetOrAdd(u"Oak").push_back(3);
    ASSERT_EQ(map.Entries().GetCount(), 2);
    EXPECT_EQ(map.Entries().begin()->first, u"Main");
    EXPECT_EQ(map.Entries().begin()->second, (std::vector<std::uint32_t>{1, 2}));
    CKeyValueListMap exact(true);
    exact.GetOrAdd(u"Main");
    exact.GetOrAdd(u"MAIN");
    EXPECT_EQ(exact.Entries().GetCount(), 2);
}

}  // namespace
