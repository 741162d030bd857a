// A text as UTF-16 through the merge-condition tokenizer and evaluator
// (over a comparer that answers from the input), the field pair parser,
// the road class rewriting and the level table's column list.
#include <string>

#include "engine/network/build/geometry/LevelGeometry.h"
#include "engine/network/build/hierarchy/Generalizer.h"
#include "engine/network/build/hierarchy/RoadClasses.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"

namespace {

using namespace netbuild;

// Answers each comparison from the bits of a seed; checks the operands
// have bounded texts.
class Comparer final : public CTokenComparerI {
public:
    explicit Comparer(std::uint32_t bits) : m_bits(bits) {}
    bool Compare(const SGenToken& a, const SGenToken& b, std::int32_t) override {
        if (a.length > 63 || b.length > 63 || a.text[a.length] != 0 || b.text[b.length] != 0) __builtin_trap();
        const bool r = (m_bits >> (m_calls++ % 32)) & 1;
        return r;
    }

private:
    std::uint32_t m_bits;
    unsigned m_calls = 0;
};

template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (CException* e) {
        e->Delete();
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(generalizer) {
    fuzz::Input in{data, size};
    const std::uint32_t bits = in.U32();
    const std::u16string text = in.Text();
    Guarded([&] {
        CTokenArray tokens;
        tokens.Create(text);
        Comparer comparer(bits);
        CProcessor::Evaluate(tokens, comparer);
    });
    Guarded([&] { ParsePairFields(text); });
    Guarded([&] { NormalizeRoadClassExpression(text); });
    Guarded([&] {
        for (const SLevelFieldDef& f : ParseLevelFields(text))
            if (f.name.size() > 63 || f.second.size() > 63 || f.kind < 3 || f.kind > 5) __builtin_trap();
    });
    return 0;
}

QUILLON_FUZZ_SEEDS(generalizer) {
    const char16_t* texts[] = {
        u"'NAME' == \"NAME\" && 'TYPE' == \"TYPE\"",
        u"('SPEED' > 50 || \"SPEED\" <= 12.5) && 'NAME' != [Main] # comment",
        u"'L_NAME':'R_NAME'; \"L_ZIP\" : [R_ZIP];",
        u"type = 'highway.primary' and (speed > 50 or not lanes between 1 and 2)",
        u"'A' =< 1 |& [unterminated",
        u"[NAME]:STR:40;[SPEED]:NUM:5",
        u";'Toll':fixed:10:\"TollBack\" [Lanes]:Num:3;",
    };
    for (const char16_t* t : texts) {
        std::vector<std::uint8_t> bytes = {0x5A, 0xA5, 0x0F, 0xF0};
        for (const char16_t* c = t; *c; ++c)
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(*c & 0xFF), static_cast<std::uint8_t>(*c >> 8)});
        w.Put("generalizer", bytes);
    }
}
