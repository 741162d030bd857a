// Stand-in block codings for storage tests: VU(7) count, then W32 values or
// texts (W32 length, 16-bit units).
#pragma once

#include <string>
#include <vector>

#include "engine/geocode/storages/BlockStorages.h"

namespace geocode::testing {

// PlainCodecs reads back exactly this layout; change the count or value coding on both sides
// together.
inline void PlainValues(CLookupFileWriter& w, const std::vector<std::uint32_t>& v) {
    w.VU(v.size(), 7);
    for (std::uint32_t x : v) w.U32(x);
}

inline void PlainTexts(CLookupFileWriter& w, const std::vector<std::u16string>& t) {
    w.VU(t.size(), 7);
    for (const auto& s : t) w.Text(s);
}

inline SStorageCodecs PlainCodecs() {
    SStorageCodecs c;
    // Serves both block positions and values, which share one layout.
    auto values = [](CLookupFileReader& r, const char* what) {
        const std::uint32_t n = r.VU(7, what);
        // The count is checked before it sizes the vector, at 32 bits per entry.
        r.CheckCount(n, 32, what);
        std::vector<std::uint32_t> v(n);
        for (auto& x : v) x = r.U32(what);
        return v;
    };
    c.readPositions = values;
    c.readValues = values;
    c.readTexts = [](CLookupFileReader& r, const char* what) {
        const std::uint32_t n = r.VU(7, what);
        // Even an empty text takes 32 bits for its length, so that is the least size per entry.
        r.CheckCount(n, 32, what);
        std::vector<std::u16string> t(n);
        for (auto& s : t) s = r.Text(what);
        return t;
    };
    return c;
}

}  // namespace geocode::testing
