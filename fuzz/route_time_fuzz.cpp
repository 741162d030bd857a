// What a route asks at its own time: validity ranges (pairs of encoded
// words) matched against dates, and the attribute indexes' keys of field
// values split and joined. The first byte picks: even the time ranges, odd
// the keys.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/FieldValue.h"
#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "engine/network/weights/index/KeyMakers.h"
#include "engine/network/weights/index/KeySplitters.h"
#include "engine/network/weights/timedomains/TimeConditions.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"

namespace {

// Checks rules that must hold for time ranges and index keys, whatever bytes come in. Ranges reads
// pairs of words, each followed by up to four dates, and traps if an accepted range or date breaks
// its limits. Keys makes a key from a number and from a text, and traps if splitting and joining
// does not give it back. Dates come from Double as raw 64-bit patterns, so NaN and infinity occur
// too. The seeds follow the same byte order and layout.
double Double(fuzz::Input& in) {
    const std::uint64_t bits = in.U32() | static_cast<std::uint64_t>(in.U32()) << 32;
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void Ranges(fuzz::Input& in) {
    while (in.size >= 8) {
        const std::uint32_t start = in.U32(), end = in.U32();
        CTimeCondition condition;
        // A refused pair has already used its eight bytes, so the loop still moves on.
        if (!condition.Parse(start, end)) continue;
        if (condition.GetActiveCount() > 8) __builtin_trap();
        for (int k = 0; k < 4 && in.size >= 8; ++k) {
            CDateParts date;
            const double when = Double(in);
            if (!date.Set(when)) continue;
            // The month is checked before MonthLength is called with it. The minute counts from
            // midnight, so 1439 is the last valid one.
            if (date.month < 1 || date.month > 12 || date.dayOfMonth < 1 ||
                date.dayOfMonth > MonthLength(date.year, date.month) || date.dayOfWeek < 1 || date.dayOfWeek > 7 ||
                date.minute < 0 || date.minute >= 1440)
                __builtin_trap();
            condition.Matches(date);
        }
    }
}

void Keys(fuzz::Input& in) {
    // The modulo keeps the encoder in 0 to 47, while the divisor can be any 16-bit value, 0
    // included. Either factory may throw, which ends the run.
    const std::uint32_t encoder = in.U8() % 48, divisor = in.U16();
    CMyUnkPtr<CKeyMaker> maker;
    std::unique_ptr<CKeySplitter> splitter;
    try {
        CreateKeyMaker(encoder, maker);
        splitter = CreateKeySplitter(divisor);
    } catch (CException* e) {
        e->Delete();
        return;
    }
    CFieldValuePtr number, text;
    CreateCountedValue<CIntFieldValue>(number)->SetValue(static_cast<LONG>(in.U32()));
    // The text is read after the number's four bytes, so this order is part of the input layout.
    CreateCountedValue<CStringFieldValue>(text)->SetText(in.Text().c_str());
    for (const CFieldValuePtr& value : {number, text}) {
        std::uint64_t key = 0;
        try {
            // A maker may refuse one kind of value, by result or by exception, and the other is
            // still tried.
            if (!maker->MakeKey(*value, &key)) continue;
        } catch (CException* e) {
            e->Delete();
            continue;
        }
        std::uint64_t q = 0, r = 0, back = 0;
        if (!splitter->Split(key, &q, &r)) continue;
        // Split may refuse a key, but once it accepts one, Join must succeed and return exactly
        // that key.
        if (!splitter->Join(q, r, &back) || back != key) __builtin_trap();
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(route_time) {
    fuzz::Input in{data, size};
    if (in.U8() % 2 == 0)
        Ranges(in);
    else
        Keys(in);
    return 0;
}

QUILLON_FUZZ_SEEDS(route_time) {
    auto word = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    // The low word goes first, as Double reads it.
    auto date = [&](std::vector<std::uint8_t>& out, double d) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof d);
        word(out, static_cast<std::uint32_t>(bits));
        word(out, static_cast<std::uint32_t>(bits >> 32));
    };
    // The build's words of a few validity texts, each tried at a few dates.
    for (const char16_t* text : {u"[(h7){h2}]", u"[(M5d1){M1}]", u"[(y2010){y3}]", u"[[(M6){M3}]*[(t2){d5}]]",
                                 u"[(M3f21){d1}]", u"[(w12t3){W2}]", u"[(h22){h8}]-[(t7){d1}]"}) {
        std::vector<netbuild::STimeRangeWords> words;
        if (!netbuild::ParseTimeDomain(text, words)) continue;
        std::vector<std::uint8_t> b = {0};
        for (const netbuild::STimeRangeWords& r : words) {
            word(b, r.start);
            word(b, r.end);
            // Four dates per range match the four that Ranges reads, so the next pair starts where
            // it is expected: 8 + 4 * 8 = 40 bytes per range.
            for (double d : {40299.3, 40330.5, 41000.0, 45000.75}) date(b, d);
        }
        w.Put("route_time", b);
    }
    for (std::uint8_t encoder : {0, 2, 20, 30, 41, 44}) {
        // The odd first byte selects Keys. The encoder is below 48, so the modulo leaves it
        // unchanged, and the next two bytes are the divisor.
        std::vector<std::uint8_t> b = {1, encoder, 100, 0};
        word(b, 12345);
        const std::vector<std::uint8_t> text = fuzz::WideBytes(u"Hauptstra\u00DFe 12");
        b.insert(b.end(), text.begin(), text.end());
        w.Put("route_time", b);
    }
}
