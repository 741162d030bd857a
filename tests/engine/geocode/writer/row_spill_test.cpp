// Row texts kept in a temporary stream.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/geocode/writer/RowSpill.h"

namespace {

using namespace geocode;

TEST(RowSpill, RowsReadBackInOrderAsOftenAsAsked) {
    // Empty texts, units past U+7FFF and a text longer than the buffers,
    // among enough rows to fill them several times.
    std::vector<std::vector<std::u16string>> rows;
    for (int r = 0; r < 20000; ++r)
        rows.push_back({std::u16string(static_cast<std::size_t>(r % 7), static_cast<char16_t>(u'a' + r % 26)),
                        r % 3 ? u"x\uFFFF\u8000" : u""});
    rows[12345][0] = std::u16string(70000, u'\u00E9');
    CRowSpill spill(2);
    for (const auto& row : rows) spill.Add(row);
    EXPECT_EQ(spill.RowCount(), rows.size());
    for (int pass = 0; pass < 2; ++pass) {
        spill.Rewind();
        std::vector<std::u16string> texts;
        std::size_t n = 0;
        while (spill.Next(texts)) {
            ASSERT_LT(n, rows.size());
            ASSERT_EQ(texts, rows[n]) << "row " << n;
            ++n;
        }
        EXPECT_EQ(n, rows.size());
    }
    EXPECT_THROW(spill.Add(rows[0]), std::logic_error);
}

TEST(RowSpill, EmptySpillAndMisfitRows) {
    CRowSpill spill(3);
    EXPECT_THROW(spill.Add({u"a", u"b"}), std::invalid_argument);
    spill.Rewind();
    std::vector<std::u16string> texts;
    EXPECT_FALSE(spill.Next(texts));
    CRowSpill unread(1);
    EXPECT_THROW(unread.Next(texts), std::logic_error);
}

}  // namespace
