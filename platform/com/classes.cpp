#include "platform/com/classes.h"

#include <map>
#include <mutex>
#include <tuple>

#include "platform/win32/guid.h"

namespace {

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
        return false;
    }
};

struct ClassRow {
    std::u16string progId;
    com::Creator creator;
};

struct ClassTable {
    std::mutex lock;
    std::map<CLSID, ClassRow, GuidLess> byClsid;
    std::map<std::u16string, CLSID> byProgId;
};

ClassTable& Table() {
    static ClassTable* t = new ClassTable;  // never destroyed: creators may run at exit
    return *t;
}

std::size_t Length(LPCOLESTR s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

namespace com {

bool RegisterClass(REFCLSID clsid, std::u16string_view progId, Creator creator) {
    ClassTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    if (!creator || t.byClsid.count(clsid) || (!progId.empty() && t.byProgId.count(std::u16string(progId))))
        return false;
    t.byClsid.emplace(clsid, ClassRow{std::u16string(progId), std::move(creator)});
    if (!progId.empty()) t.byProgId.emplace(std::u16string(progId), clsid);
    return true;
}

bool UnregisterClass(REFCLSID clsid) {
    ClassTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.byClsid.find(clsid);
    if (it == t.byClsid.end()) return false;
    if (!it->second.progId.empty()) t.byProgId.erase(it->second.progId);
    t.byClsid.erase(it);
    return true;
}

std::u16string GuidText(REFGUID g) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string s;
    s.reserve(38);
    auto put = [&](std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) s.push_back(digits[(v >> (4 * i)) & 0xF]);
    };
    s.push_back(u'{');
    put(g.Data1, 8);
    s.push_back(u'-');
    put(g.Data2, 4);
    s.push_back(u'-');
    put(g.Data3, 4);
    s.push_back(u'-');
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    s.push_back(u'-');
    for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
    s.push_back(u'}');
    return s;
}

bool ParseGuid(std::u16string_view text, GUID* guid) {
    if (!guid) return false;
    if (text.size() == 38 && text.front() == u'{' && text.back() == u'}') text = text.substr(1, 36);
    GUID g;
    if (text.size() != 36 || win32::ReadGuidDigits(text.data(), 36, true, &g) != 36) return false;
    *guid = g;
    return true;
}

}  // namespace com

HRESULT CoInitialize(LPVOID) { return S_OK; }
void CoUninitialize() {}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)))
        return REGDB_E_CLASSNOTREG;
    com::Creator creator;
    {
        ClassTable& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.byClsid.find(rclsid);
        if (it == t.byClsid.end()) return REGDB_E_CLASSNOTREG;
        creator = it->second.creator;  // run outside the lock: creators may create
    }
    IUnknown* unk = nullptr;
    HRESULT hr = creator(&unk);
    if (FAILED(hr)) return hr;
    if (!unk) return E_UNEXPECTED;
    hr = unk->QueryInterface(riid, ppv);
    unk->Release();
    return hr;
}

HRESULT OleRun(IUnknown* pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    ClassTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.byProgId.find(std::u16string(lpszProgID));
    if (it == t.byProgId.end()) return CO_E_CLASSSTRING;
    *lpclsid = it->second;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
    if (!lpsz || !pclsid) return E_INVALIDARG;
    const std::u16string_view text(lpsz, Length(lpsz));
    if (!text.empty() && text.front() == u'{') return com::ParseGuid(text, pclsid) ? S_OK : CO_E_CLASSSTRING;
    return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) {
    if (!lpsz || !lpiid) return E_INVALIDARG;
    const std::u16string_view text(lpsz, Length(lpsz));
    if (text.empty() || text.front() != u'{') return E_INVALIDARG;
    return com::ParseGuid(text, lpiid) ? S_OK : E_INVALIDARG;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < 39) return 0;
    const std::u16string s = com::GuidText(rguid);
    for (std::size_t i = 0; i < s.size(); ++i) lpsz[i] = s[i];
    lpsz[s.size()] = 0;
    return 39;
}
