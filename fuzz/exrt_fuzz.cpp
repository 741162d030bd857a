// Arbitrary bytes as a topology offset file: opened, every block's head
// read, and the first blocks' sections decoded.
#include <algorithm>
#include <new>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/ExtRouteFile.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace {

void Word(std::vector<std::uint8_t>& out, std::uint32_t w) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
}

}  // namespace

QUILLON_FUZZ_SEEDS(exrt) {
    // One block whose sections are constant columns, and a trailer.
    std::vector<std::uint8_t> f;
    for (std::uint32_t x : {0x54525845u, 1u, 3u, 4u, 1u, 64u, 0u, 0u, 40u, 96u}) Word(f, x);
    for (std::uint32_t x : {60u, 72u, 84u}) Word(f, x);
    // V5 numbers 4, 0, 2, 0, 1 (six bits each), padded to the word.
    Word(f, 4u | (2u << 12) | (1u << 24));
    Word(f, 0);
    while (f.size() < 96) f.push_back(0);
    for (std::uint32_t x : {0x4E4C4156u, 1u, 7u, 1u, 0u}) Word(f, x);
    w.Put("exrt", f);
    f.resize(40);
    w.Put("exrt", f);
}

QUILLON_FUZZ_TARGET(exrt) {
    const std::string path = fuzz::PutFile("fuzz.tpc", data, size);
    const std::u16string wide = win32::FromHostPath(path);
    try {
        CExtRouteFile file;
        file.Open(wide.c_str());
        const std::uint32_t blocks = file.GetBlockCount(), read = std::min<std::uint32_t>(blocks, 4);
        // The first blocks read twice over, a failed block not ending the
        // run: the file carries decoders from one block to the next.
        for (std::uint32_t k = 0; k < 2 * read; ++k) {
            try {
                CExtRouteBlockRef b = file.OpenBlock(k % read);
                if (b->V1() <= (1u << 16)) {
                    std::vector<std::int32_t> values(b->V1());
                    b->ReadValues(values.data());
                }
                if (b->V3() <= (1u << 16)) {
                    std::vector<CExtRouteItem> items(b->V3());
                    b->ReadItems(items.data());
                }
                if (b->V5() <= (1u << 16)) {
                    std::vector<std::int32_t> pairs(2 * static_cast<std::size_t>(b->V5()));
                    b->ReadPairs(reinterpret_cast<std::int32_t(*)[2]>(pairs.data()));
                }
            } catch (CException* e) {
                e->Delete();
            }
        }
        for (std::uint32_t n = read; n < blocks && n < 64; ++n) CExtRouteBlockRef b = file.OpenBlock(n);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
