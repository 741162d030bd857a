/*
 * Decides whether a property page fits a set of objects by asking them for the page's interfaces
 * and stopping at the first that answers. Applies checks and locks the array, then tests either
 * its elements or the items of an enumeration through Answers. Answers releases each interface it
 * obtains at once, so no object is held afterwards.
 */
#include "symbology/module/Applicability.h"

#include "platform/host/carto/SymbolObjects.h"

namespace symbology {

namespace {

bool Answers(const PageClass& page, IUnknown* object) {
    for (const IID* iid : {page.kind, page.orElse}) {
        if (!iid) continue;
        IUnknown* answer = nullptr;
        if (SUCCEEDED(object->QueryInterface(*iid, reinterpret_cast<void**>(&answer))) && answer) {
            answer->Release();
            return true;
        }
    }
    return false;
}

// Walks the enumeration's items until it is exhausted (Next answers other
// than S_OK or no item) or one applies.
bool AnyItemAnswers(const PageClass& page, IHostObjectEnumeration* walk) {
    // The enumeration may have been walked before; without this only its remaining items would be
    // tested.
    walk->Reset();
    for (;;) {
        IUnknown* item = nullptr;
        if (walk->Next(&item) != S_OK || !item) {
            // Covers a Next that hands over an item with an answer other than S_OK.
            if (item) item->Release();
            return false;
        }
        const bool found = Answers(page, item);
        item->Release();
        if (found) return true;
    }
}

}  // namespace

HRESULT Applies(const PageClass& page, const VARIANT& objects, VARIANT_BOOL* applies) {
    if (!applies) return E_POINTER;
    if (objects.vt != (VT_ARRAY | VT_UNKNOWN) || !objects.parray) return E_INVALIDARG;
    *applies = VARIANT_FALSE;
    SAFEARRAY* array = objects.parray;
    HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr)) return hr;
    void* data = nullptr;
    hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) {
        // The explicit lock is separate from the one SafeArrayAccessData takes, so it needs its
        // own unlock.
        SafeArrayUnlock(array);
        return hr;
    }
    IUnknown** elements = static_cast<IUnknown**>(data);
    const ULONG count = array->rgsabound[0].cElements;
    bool found = false;
    InterfaceHolder<IHostObjectEnumeration> walk;
    // Once element 0 answers as an enumeration, its items alone decide, even when none applies and
    // other elements follow.
    if (count > 0 && page.walk == PageWalk::kEnumerationOrArray && elements[0] &&
        SUCCEEDED(walk.Assign(elements[0])) && walk) {
        found = AnyItemAnswers(page, walk.Get());
    } else {
        for (ULONG i = 0; i < count && !found; ++i)
            if (elements[i]) found = Answers(page, elements[i]);
    }
    if (found) *applies = VARIANT_TRUE;
    SafeArrayUnaccessData(array);
    SafeArrayUnlock(array);
    return S_OK;
}

}  // namespace symbology
