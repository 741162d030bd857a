// An expression: one flag byte (bit 0: comparisons allowed), then UTF-16
// text; tokenized, compiled and run.
#include <string>
#include <vector>

#include "engine/expr/expression/ExprNode.h"
#include "fuzz/FuzzTarget.h"

// Puts one text through a single expression node: Parse comes first, and only a text it accepts is
// evaluated. The results are not compared with anything, so the target looks for crashes and
// hangs, not for wrong values. The seeds hold each sample text under both flag values.
QUILLON_FUZZ_TARGET(expression) {
    fuzz::Input in{data, size};
    const bool comparisons = (in.U8() & 1) != 0;
    const std::u16string text = in.Text();
    expr::CExprNode node;
    // Both report every failure as false.
    if (node.Parse(text.c_str(), comparisons)) {
        LONGLONG result = 0;
        node.Evaluate(result);
        // Runs on the same node straight after Evaluate, so it meets whatever state that call
        // left.
        node.EvaluateIfReady(result);
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(expression) {
    const char16_t* texts[] = {
        u"1 + 2 * 3",
        u"(1 + 2) * 3 - -4 / 2 | 8",
        u"2.5 + 1 > 3 and not FALSE",
        u"'abc' = 'ABC' or 'It\\'s' <> 'a\\\\'",
        u"x IS NOT NULL and y NOT LIKE 'a%' and z NOT IN (1, 2)",
        u"x between 1 and 3",
        u"date'2005-02-30' > date '2005 - 1 - 2 10:20:30'",
        u"CURRENT_DATE > date'2000-01-01'",
        u"\"quoted field\" + $param + FIELD + field",
        u"HouseRange(1, 2, 3, 4) + Combine(1, 2)",
        u"4294967296 * 2 = 8589934592",
    };
    for (const char16_t* t : texts) {
        for (std::uint8_t flag : {0, 1}) {
            std::vector<std::uint8_t> bytes = {flag};
            for (const char16_t* c = t; *c; ++c)
                bytes.insert(bytes.end(), {static_cast<std::uint8_t>(*c & 0xFF), static_cast<std::uint8_t>(*c >> 8)});
            w.Put("expression", bytes);
        }
    }
}
