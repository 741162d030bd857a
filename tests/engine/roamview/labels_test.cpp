// Label classes into label formats: the expression's fields, the condition
// decided against the current class, made a conditional part, or turned
// into shield prefixes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/roamview/DocumentWriter.h"
#include "platform/host/carto/interfaces.h"

namespace {

using roamview::SClassInfo;

struct Case {
    const char16_t* expression;
    const char16_t* where;
    int current;  // -1 none, else an index into Classes()
    const char16_t* format;
    std::vector<std::u16string> prefixes;
};

std::vector<SClassInfo> Classes() {
    SClassInfo value;
    value.field = u"CLASS";
    value.value = u"2";
    value.textKind = 0;
    SClassInfo range;
    range.field = u"POP";
    range.min = u"0";
    range.max = u"10";
    range.textKind = 0;
    SClassInfo text;
    text.field = u"TYPE";
    text.value = u"Ferry";
    text.textKind = 1;
    return {value, range, text};
}

TEST(LabelFormatTest, ExpressionsAndConditions) {
    const Case cases[] = {
        {u"[NAME]", u"", -1, u"%n&lt;'NAME'&gt;", {}},
        {u"[NAME] [TYPE]", u"", -1, u"%n&lt;'NAME'&gt;%n&lt;'TYPE'&gt;", {}},
        {u"NAME", u"", -1, u"", {}},  // an expression without a field
        {u"", u"", -1, u"", {}},
        // One comparison on another field: the conditional part.
        {u"[NAME]", u"CLASS = 2", -1, u"%b&lt;&lt;'CLASS'EQ\"2\"&gt;?&lt;%n&lt;'NAME'&gt;&gt;&gt;", {}},
        {u"[NAME]", u"NAME <> 'x'", -1, u"%b&lt;&lt;'NAME'NE\"x\"&gt;?&lt;%n&lt;'NAME'&gt;&gt;&gt;", {}},
        {u"[NAME]", u"SPEED >= 50", -1, u"%b&lt;&lt;'SPEED'GE\"50\"&gt;?&lt;%n&lt;'NAME'&gt;&gt;&gt;", {}},
        {u"[NAME]", u"A = 1 AND B = 2", -1, u"", {}},  // only one conditional part
        // LIKE: shield prefixes, on a field that is not labelled.
        {u"[NAME]", u"ROUTE LIKE 'I-%'", -1, u"%n&lt;'NAME'&gt;", {u"I-"}},
        {u"[NAME]", u"ROUTE LIKE 'I-%' OR ROUTE LIKE 'US%'", -1, u"%n&lt;'NAME'&gt;", {u"I-", u"US"}},
        {u"[NAME]", u"ROUTE LIKE 'I-%' OR HWY LIKE 'A%'", -1, u"", {}},  // two shield fields
        {u"[ROUTE]", u"ROUTE LIKE 'I-%'", -1, u"", {}},                  // the labelled field
        // Constant comparisons.
        {u"[NAME]", u"2 > 1", -1, u"%n&lt;'NAME'&gt;", {}},
        {u"[NAME]", u"'a' = 'b'", -1, u"", {}},
        {u"[NAME]", u"'abc' LIKE 'a_c'", -1, u"%n&lt;'NAME'&gt;", {}},
        {u"[NAME]", u"NAME IS NULL", -1, u"", {}},
        {u"[NAME]", u"CLASS = ", -1, u"", {}},  // does not parse
        // The current class decides comparisons on its field.
        {u"[NAME]", u"CLASS = 2", 0, u"%n&lt;'NAME'&gt;", {}},
        {u"[NAME]", u"CLASS = 3", 0, u"", {}},
        {u"[NAME]", u"2 = CLASS", 0, u"%n&lt;'NAME'&gt;", {}},
        {u"[NAME]", u"CLASS IN (1, 2)", 0, u"%n&lt;'NAME'&gt;", {}},
        {u"[NAME]", u"CLASS NOT IN (1, 2)", 0, u"", {}},
        {u"[NAME]", u"POP > 5", 1, u"", {}},    // min 0 > 5
        {u"[NAME]", u"POP < 20", 1, u"%n&lt;'NAME'&gt;", {}},  // max 10 < 20
        {u"[NAME]", u"POP <= 5", 1, u"", {}},   // max 10 <= 5
        {u"[NAME]", u"5 < POP", 1, u"", {}},    // 5 < min 0, as POP > 5
        {u"[NAME]", u"POP = 10", 1, u"%n&lt;'NAME'&gt;", {}},  // min or max
        {u"[NAME]", u"TYPE = 'FERRY'", 2, u"%n&lt;'NAME'&gt;", {}},  // text class: case ignored
        {u"[NAME]", u"CLASS = 2 AND SPEED > 50", 0,
         u"%b&lt;&lt;'SPEED'GR\"50\"&gt;?&lt;%n&lt;'NAME'&gt;&gt;&gt;", {}},
    };
    const std::vector<SClassInfo> classes = Classes();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where, c.where + std::char_traits<char16_t>::length(c.where)));
        roamview::RoamviewDocumentWriter writer;
        hostgp::Ref<hostcarto::ILabelClass> label = hostcarto::NewLabelClass();
        label->SetExpression(c.expression);
        label->SetWhere(c.where);
        std::vector<std::u16string> prefixes;
        const SClassInfo* current = c.current < 0 ? nullptr : &classes[static_cast<size_t>(c.current)];
        EXPECT_EQ(writer.MakeLabelFormat(*label, current, prefixes), std::u16string(c.format));
        EXPECT_EQ(prefixes, c.prefixes);
    }
}

}  // namespace
