// The spatial index beside a table: u32 length of the table, the table, then
// the index.
#include "fuzz/FuzzTarget.h"
#include "fuzz/TableReading.h"

QUILLON_FUZZ_TARGET(kvi) {
    fuzz::Input in{data, size};
    const std::uint32_t n = in.U32();
    const auto table = in.Bytes(n);
    fuzz::PutFile("i.kvi", in.data, in.size);
    return fuzz::ReadTable(fuzz::PutFile("i.kvo", table.data(), table.size()));
}
