// Helpers of the codings that write NumLen classes through trees of their
// own (time, fixed-point, double): the payload total of a histogram with a
// null class and the reference fields of such a tree.
#pragma once

#include <cstdint>

#include "engine/Compressor/hufftree.h"
#include "engine/Compressor/numlen.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

// Payload bits of a class histogram (classes 8 .. n-2; the last is null).
inline std::uint64_t ClassPayloadBits(const std::uint32_t* hist, int n) { return HistogramPayloadBits(hist, n - 1); }

// V9 reference fields of a class tree: asIsFlag 0, nullFlag [Var5 leaf of
// nullClass], baseFlag [Var5_64 base], multFlag 0, the compact tree. Nulls
// without a nullClass leaf raise "nullVal not found".
inline void WriteClassTreeFields(CdfBitStream* out, const CHuffTree& tree, bool nulls, std::uint32_t nullClass, bool baseForm,
                                 std::int64_t base, const char* sourceFile) {
    out->WriteBit(0);  // asIsFlag
    out->WriteBit(nulls ? 1 : 0);
    if (nulls) {
        const int leaf = tree.IndexOf(nullClass);
        if (leaf < 0) decore::ThrowMessage(decore::SourcePosition(sourceFile, __LINE__), "nullVal not found");
        out->WriteVar5(static_cast<std::uint32_t>(leaf));
    }
    out->WriteBit(baseForm ? 1 : 0);
    if (baseForm) out->WriteVar5_64(static_cast<std::uint64_t>(base));
    out->WriteBit(0);  // multFlag
    tree.WriteTree(out, true);
}

}  // namespace kvodb_utils
