// Rows of texts and groups of ids kept in a temporary stream.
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

TEST(IdGroupSpill, GroupsReadBackWhetherHeldInTheBufferOrTheStream) {
    // A few groups stay in the buffer; many, one larger than it, go to the stream.
    for (const std::size_t groups : {std::size_t{3}, std::size_t{3000}}) {
        std::vector<std::vector<std::uint32_t>> in;
        for (std::size_t g = 0; g < groups; ++g) {
            std::vector<std::uint32_t> ids(g % 5);
            for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::uint32_t>(0xFFFFFFF0u - g * 7 - i);
            in.push_back(ids);
        }
        if (groups > 3) in[1500].assign(40000, 0x12345678u);
        CIdGroupSpill spill;
        for (const auto& ids : in) spill.Add(ids.data(), ids.size());
        EXPECT_EQ(spill.GroupCount(), groups);
        for (int pass = 0; pass < 2; ++pass) {
            spill.Rewind();
            std::vector<std::vector<std::uint32_t>> out;
            for (std::vector<std::uint32_t> ids; spill.Next(ids);) out.push_back(ids);
            EXPECT_EQ(out, in) << groups << " groups, pass " << pass;
        }
    }
}

}  // namespace
