/*
 * Keeps task memory on the C heap with an atomic count of live blocks, raised by each successful
 * allocation and lowered by each non-null free.
 */
#include "platform/com/taskmem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<std::size_t> g_live{0};
}

LPVOID CoTaskMemAlloc(SIZE_T cb) {
    void* p = std::malloc(cb ? cb : 1);
    if (p) ++g_live;
    return p;
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    if (!pv) return CoTaskMemAlloc(cb);
    // One block stays one block, so the count is untouched; on failure the old block remains
    // valid.
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv) {
    if (!pv) return;
    --g_live;
    std::free(pv);
}

namespace com {

LPOLESTR TaskString(std::u16string_view text) {
    auto* p = static_cast<char16_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    if (!p) return nullptr;
    if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
    p[text.size()] = u'\0';
    return p;
}

std::size_t LiveTaskBlocks() { return g_live.load(); }

}  // namespace com
