#include "platform/ui/dde.h"

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace {

struct Pair {
    UINT_PTR lo, hi;
};

win32::HandleTable<Pair>& Pairs() {
    static auto* t = new win32::HandleTable<Pair>;
    return *t;
}

bool Packed(UINT msg) { return msg == WM_DDE_ACK || msg == WM_DDE_ADVISE || msg == WM_DDE_DATA || msg == WM_DDE_POKE; }

}  // namespace

LPARAM PackDDElParam(UINT msg, UINT_PTR lo, UINT_PTR hi) {
    if (msg == WM_DDE_EXECUTE) return static_cast<LPARAM>(hi);
    if (!Packed(msg)) return MAKELPARAM(lo, hi);
    auto* p = new Pair{lo, hi};
    const std::uint32_t h = Pairs().Add(p);
    if (!h) {
        delete p;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return static_cast<LPARAM>(h);
}

BOOL UnpackDDElParam(UINT msg, LPARAM lp, PUINT_PTR lo, PUINT_PTR hi) {
    if (msg == WM_DDE_EXECUTE) {
        if (lo) *lo = 0;
        if (hi) *hi = static_cast<UINT_PTR>(lp);
        return TRUE;
    }
    if (!Packed(msg)) {
        if (lo) *lo = LOWORD(lp);
        if (hi) *hi = HIWORD(lp);
        return TRUE;
    }
    const Pair* p = (static_cast<ULONG_PTR>(lp) >> 32) ? nullptr : Pairs().Find(static_cast<std::uint32_t>(lp));
    if (!p) {
        if (lo) *lo = 0;
        if (hi) *hi = 0;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lo) *lo = p->lo;
    if (hi) *hi = p->hi;
    return TRUE;
}

BOOL FreeDDElParam(UINT msg, LPARAM lp) {
    if (!Packed(msg)) return TRUE;
    if (static_cast<ULONG_PTR>(lp) >> 32) return FALSE;
    Pair* p = Pairs().Remove(static_cast<std::uint32_t>(lp));
    delete p;
    return p != nullptr;
}

LPARAM ReuseDDElParam(LPARAM lp, UINT in, UINT out, UINT_PTR lo, UINT_PTR hi) {
    if (Packed(in) && Packed(out) && !(static_cast<ULONG_PTR>(lp) >> 32)) {
        if (Pair* p = Pairs().Find(static_cast<std::uint32_t>(lp))) {
            p->lo = lo;
            p->hi = hi;
            return lp;
        }
    }
    FreeDDElParam(in, lp);
    return PackDDElParam(out, lo, hi);
}

namespace ui {
std::size_t DdePairCount() { return Pairs().Count(); }
}  // namespace ui
