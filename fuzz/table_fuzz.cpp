// The table driver and everything behind it, over one .kvo.
#include <cstdio>

#include "fuzz/FuzzTarget.h"
#include "fuzz/TableReading.h"

QUILLON_FUZZ_TARGET(table) {
    std::remove((fuzz::ScratchFolder() + "/t.kvi").c_str());
    return fuzz::ReadTable(fuzz::PutFile("t.kvo", data, size));
}
