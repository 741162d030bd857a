// The street table's field reader over one .kvo: every field described, the
// type codes of its names looked up.
#include <cstdio>

#include "engine/network/config/parameters/StreetTableFields.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

QUILLON_FUZZ_TARGET(street_table_fields) {
    std::remove((fuzz::ScratchFolder() + "/s.kvi").c_str());
    const std::u16string path = win32::FromHostPath(fuzz::PutFile("s.kvo", data, size));
    netcfg::CStreetTableFields table;
    if (!table.Open(path)) return 0;
    for (const netcfg::SStreetTableField& f : table.Fields()) {
        if (f.kind < 0 || f.kind > 10 || f.width < 0) __builtin_trap();
        int width = -1;
        const int code = netcfg::FindFieldTypeCode(f.name, table, &width);
        if (code < 0 || code > 3) __builtin_trap();
    }
    int kind = 0, width = 0;
    const netcfg::StreetFieldInfo info = netcfg::StreetTableFieldInfo(path);
    if (!table.Fields().empty()) info(table.Fields()[0].name, &kind, &width);
    return 0;
}
