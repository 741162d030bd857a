/*
 * Hands out heap blocks whose handle is the block's own address, and keeps each size and lock
 * count in a map keyed by that address. GlobalAlloc registers a block and GlobalFree removes it;
 * the calls in between look the handle up first, so an unregistered one is answered with
 * ERROR_INVALID_HANDLE and never dereferenced. One mutex guards the map, not the blocks' contents.
 */
#include "platform/win32/global.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/win32/error.h"

namespace {

struct Block {
    std::size_t size;
    unsigned locks;
};

std::mutex g_mutex;
// Never deleted, so calls made from static destructors still find the map.
std::unordered_map<void*, Block>& Blocks() {
    static auto* blocks = new std::unordered_map<void*, Block>;
    return *blocks;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    // A size of 0 still allocates one byte, so null means failure only; GlobalSize then reports 0.
    void* p = (uFlags & GMEM_ZEROINIT) ? std::calloc(dwBytes ? dwBytes : 1, 1) : std::malloc(dwBytes ? dwBytes : 1);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Blocks()[p] = Block{dwBytes, 0};
    return p;
}

LPVOID GlobalLock(HGLOBAL hMem) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Blocks().find(hMem);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++it->second.locks;
    return hMem;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Blocks().find(hMem);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Tested before the decrement, as the unsigned count would wrap below 0.
    if (it->second.locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--it->second.locks) return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Blocks().find(hMem);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The entry goes before the memory: were the memory freed first, another thread's
        // GlobalAlloc could get the same address and lose its new entry here. The lock count is
        // not consulted.
        if (Blocks().erase(hMem) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return hMem;
        }
    }
    std::free(hMem);
    return nullptr;
}

namespace win32 {
std::size_t GlobalBlockCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Blocks().size();
}
}  // namespace win32
