// A validity text as UTF-16 through the time-domain parser and encoder.
#include <string>
#include <vector>

#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "fuzz/FuzzTarget.h"

// Parses one text into a list that already holds an entry, and traps if a refused text changed the
// length of that list.
QUILLON_FUZZ_TARGET(time_domain) {
    fuzz::Input in{data, size};
    const std::u16string text = in.Text();
    // The entry put in beforehand makes an append by a refused parse visible: the size must still
    // be 1.
    std::vector<netbuild::STimeRangeWords> out{{7, 7}};
    if (!netbuild::ParseTimeDomain(text, out) && out.size() != 1) __builtin_trap();  // a refusal appends nothing
    return 0;
}

QUILLON_FUZZ_SEEDS(time_domain) {
    const char16_t* texts[] = {u"[(h7){h2}]", u"[[(M6){M3}]*[(t2){d5}]]", u"[(h8){h10}]-[(t1)]", u"[(t2)]-[(t4)]",
                               u"[(f25)]*[(M3){M2}]", u"[(l13)]", u"[(w10t3){w2}]", u"[(y2010){y1}]",
                               u"[[(d1)]+[(d15)]]*[[(h8){h4}]+[(h14){h4}]]", u"[(t1)]-[(h8)]*[(M6)]"};
    for (const char16_t* t : texts) {
        std::vector<std::uint8_t> bytes;
        // Each unit goes out low byte first, so h becomes 68 00 in hex; the closing zero is not
        // written.
        for (const char16_t* c = t; *c; ++c)
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(*c & 0xFF), static_cast<std::uint8_t>(*c >> 8)});
        w.Put("time_domain", bytes);
    }
}
