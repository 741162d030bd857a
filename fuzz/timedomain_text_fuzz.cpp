// The rebuild's time-domain round trip: a validity text read by the build,
// written back by the rebuild, read again gives the same ranges.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/extensions/routing/TimeDomainText.h"
#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "fuzz/FuzzTarget.h"

namespace {

std::vector<std::pair<std::uint32_t, std::uint32_t>> Sorted(const std::vector<netbuild::STimeRangeWords>& words) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const netbuild::STimeRangeWords& w : words) out.emplace_back(w.start, w.end);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

QUILLON_FUZZ_TARGET(timedomain_text) {
    fuzz::Input in{data, size};
    const std::u16string text = in.Text();
    std::vector<netbuild::STimeRangeWords> built;
    if (!netbuild::ParseTimeDomain(text, built) || built.empty()) return 0;
    // Year field 1 stands for 2006 and for every year up to 2005 alike: such
    // a period has no one text to go back to.
    for (const netbuild::STimeRangeWords& w : built)
        if (((w.start >> 24) & 0x7F) == 1 || ((w.end >> 24) & 0x7F) == 1) return 0;
    std::vector<std::u16string> list;
    for (const netbuild::STimeRangeWords& w : built) {
        bool tooLong = false;
        // A range without a text form, or a text past 255 characters, is
        // refused by the rebuild; nothing to compare then.
        if (!routingext::AddTimeDomainText(list, w.start, w.end, &tooLong)) return 0;
    }
    std::u16string written;
    if (!routingext::JoinTimeDomainTexts(list, written)) __builtin_trap();
    std::vector<netbuild::STimeRangeWords> again;
    if (!netbuild::ParseTimeDomain(written, again)) __builtin_trap();
    if (Sorted(again) != Sorted(built)) __builtin_trap();
    return 0;
}

QUILLON_FUZZ_SEEDS(timedomain_text) {
    const char16_t* texts[] = {u"[(y2010){y1}]", u"[(y2010M5d1){d10}]", u"[(y2012M3d1h8m0){h2m0}]",
                               u"[[(y2010)]-[(y2012)]]", u"[(y2010)]", u"[(M5d1)]", u"[(h7){h2}]",
                               u"[[(M6){M3}]*[(t2){d5}]]", u"[(M3f21){d1}]", u"[(w12t3){W2}]",
                               u"[(h22){h8}]-[(t7){d1}]", u"[(y2132M12d31h23m59){h0m1}]"};
    for (const char16_t* t : texts) w.Put("timedomain_text", fuzz::WideBytes(t));
}
