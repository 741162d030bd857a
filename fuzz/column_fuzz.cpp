// One mini-block through a column decoder and a field formatter:
//   u8 coding (row of the coding table), u8 logical type (row of the type
//   table), u8 flags (bit 0: V9; bits 1-2: geometry kind 50..53),
//   u16 row count (at most 4096), u8 specInfo length, specInfo, mini-block.
#include <new>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/Decompressor/Decompressor.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/table/Formatters.h"
#include "fuzz/FuzzTarget.h"

using namespace kvodb_utils;

QUILLON_FUZZ_TARGET(column) {
    fuzz::Input in{data, size};
    const CompressionKindInfo& kind = CompressionKindTable()[in.U8() % kCompressionKindCount];
    const int type = static_cast<int>(in.U8() % static_cast<std::uint32_t>(LogicalTypeCount()));
    const std::uint32_t flags = in.U8();
    const bool v9 = flags & 1;
    const int rows = static_cast<int>(in.U16() % 4097);
    const auto spec = in.Bytes(in.U8());
    CDecompressor* dec = CreateDecompressor(&kind.guid, v9);
    ICdfFormatter9x0* f = CreateCdfFormatterByType(v9 ? 0x900 : 0x200, &LogicalTypeGuid(type), 0);
    try {
        if (dec && f) {
            const BYTE* cursor = spec.data();
            std::uint32_t remaining = static_cast<std::uint32_t>(spec.size());
            const bool bound = f->Bind(&cursor, &remaining, nullptr) == 0;
            CDecodedBlock block, out;
            block.rowCount = rows;
            block.valueKind = static_cast<std::int32_t>(50 + (flags >> 1 & 3));
            dec->SetSourceAndDecode(in.data, static_cast<int>(in.size), &block);
            if (bound) f->Format(&block, &out);
        }
    } catch (const char*) {
    } catch (const decore::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    if (dec) dec->Release();
    if (f) f->Release();
    return 0;
}
