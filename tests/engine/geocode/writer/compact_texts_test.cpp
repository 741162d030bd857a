// Compact text forms (the sorter's runs and the writer's key pool): each
// text takes the form its units allow and reads back whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geocode/writer/CompactTexts.h"
#include "engine/geocode/writer/FeatureIndexWriter.h"

namespace {

using namespace geocode;

struct SFormCase {
    std::u16string text;
    ECompactForm form;
    std::size_t bytes;  // with the terminator
};

const std::vector<SFormCase>& FormCases() {
    static const std::vector<SFormCase> cases = {
        {u"", ECompactForm::kNarrow, 1},
        {u"Main St", ECompactForm::kNarrow, 8},
        {u"Montr\u00E9al\u00FF", ECompactForm::kNarrow, 10},
        {u"\u041C\u043E\u0441\u043A\u0432\u0430", ECompactForm::kPaged, 9},         // one page, no ASCII
        {u"\u0421\u0430\u043D\u043A\u0442-\u041F\u0435\u0442\u0435\u0440", ECompactForm::kPaged, 14},  // with ASCII
        {u"\u047F\u0400", ECompactForm::kPaged, 5},                                   // both ends of page 8
        {u"\u047F\u0480", ECompactForm::kWide, 6},                                    // pages 8 and 9
        {u"Caf\u00E9 \u041C", ECompactForm::kWide, 14},                               // Latin-1 beside Cyrillic
        {u"\uFFFF", ECompactForm::kPaged, 4},                                         // the last page (511)
        {u"\u0100", ECompactForm::kPaged, 4},                                         // the first page past Latin-1
        {u"\u6771\u4EAC", ECompactForm::kWide, 6},
        {u"a\U0001F600", ECompactForm::kWide, 8},                                     // a surrogate pair
    };
    return cases;
}

// Each case stored one after another in one buffer: its form and bytes as
// listed, every unit and the terminator read back where it was put, and
// its bytes measured from where it starts.
TEST(CompactTexts, EachTextTakesItsFormAndReadsBackWhole) {
    std::vector<std::uint8_t> buffer;
    std::vector<std::size_t> at;
    for (const SFormCase& c : FormCases()) {
        const SCompactShape s = CompactShapeOf(c.text);
        EXPECT_EQ(s.form, c.form) << at.size();
        EXPECT_EQ(s.units, c.text.size()) << at.size();
        EXPECT_EQ(s.Bytes(), c.bytes) << at.size();
        at.push_back(buffer.size());
        buffer.resize(buffer.size() + s.Bytes(), 0xEE);
        StoreCompact(buffer.data() + at.back(), c.text, s);
    }
    for (std::size_t k = 0; k < FormCases().size(); ++k) {
        const SFormCase& c = FormCases()[k];
        EXPECT_EQ(CompactBytesAt(buffer.data() + at[k], c.form), c.bytes) << k;
        for (std::size_t i = 0; i <= c.text.size(); ++i)
            EXPECT_EQ(CompactUnitAt(buffer.data() + at[k], c.form, i), i < c.text.size() ? c.text[i] : 0)
                << k << " unit " << i;
    }
}

// The key pool keeps every form side by side and gives each key back.
TEST(CompactTexts, TheKeyPoolGivesBackEveryKey) {
    SKeyPool pool;
    for (const SFormCase& c : FormCases()) pool.Add(c.text);
    ASSERT_EQ(pool.size(), FormCases().size());
    std::u16string read;
    for (std::size_t k = 0; k < pool.size(); ++k) {
        EXPECT_EQ(pool.Text(k), FormCases()[k].text) << k;
        EXPECT_EQ(pool.UnitAt(k, FormCases()[k].text.size()), 0) << k;
        pool.Read(k, read);
        EXPECT_EQ(read, FormCases()[k].text) << k;
    }
}

}  // namespace
