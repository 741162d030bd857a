// Composite key maps and part-number rows.
#include <gtest/gtest.h>

#include "engine/geocode/writer/KeyRows.h"
#include "platform/mfc/exceptions.h"

namespace {

using namespace geocode;

// A composite key holds one part per map, separated by \r, and each part is looked up in the map
// at the same position given to Init. An empty part becomes 0 without an entry in its map.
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
    // MAIN gives 3, the number of its second Assign. "OAK\r" has an empty zip part, hence {2, 0}.
    EXPECT_EQ(c.Rows(), (std::vector<std::vector<std::uint32_t>>{{3, 1}, {2, 0}, {0, 1}}));
    EXPECT_THROW(c.AddRow(u"MAIN"), CNotSupportedException*);
    // The key has enough separators but ELM was never assigned, so this is a different failure
    // from the one above, thrown by value.
    EXPECT_THROW(c.AddRow(u"ELM\r94607"), std::invalid_argument);
}

// A key with fewer separators than its parts need raises the class library's
// not-supported exception, caught as CNotSupportedException*; a key ending in
// a separator has an empty last part (0). A refused key adds no row.
TEST(KeyRows, TooFewSeparatorsIsNotSupported) {
    CPartTextMap a(true), b(true), c(true);
    a.Assign(u"A", 1);
    b.Assign(u"B", 2);
    c.Assign(u"C", 3);
    struct Case {
        std::u16string key;
        bool refused;
        std::vector<std::uint32_t> row;
    };
    // Three maps need two separators: "\r\r" has them and gives three empty parts, while "A\rB"
    // has one and is refused.
    const Case cases[] = {
        {u"A\rB\rC", false, {1, 2, 3}},
        {u"A\rB\r", false, {1, 2, 0}},
        {u"\r\r", false, {0, 0, 0}},
        {u"\rB\rC", false, {0, 2, 3}},
        {u"A\rB", true, {}},
        {u"A", true, {}},
        {u"", true, {}},
        {u"\r", true, {}},
    };
    for (const Case& k : cases) {
        CKeyRowConverter conv;
        // A fresh converter for each case, so the rows checked below can only come from this key.
        conv.Init({&a, &b, &c});
        bool notSupported = false;
        try {
            conv.AddRow(k.key);
        } catch (CNotSupportedException* e) {
            notSupported = true;
            // The exception arrives as a pointer, so the handler has to release it through Delete.
            e->Delete();
        }
        EXPECT_EQ(notSupported, k.refused) << k.key.size();
        if (k.refused)
            EXPECT_TRUE(conv.Rows().empty());
        else
            EXPECT_EQ(conv.Rows(), std::vector<std::vector<std::uint32_t>>{k.row});
    }
}

// With false, spellings that differ in case reach one list, and the entry keeps the spelling that
// came first. With true they stay two entries.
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
