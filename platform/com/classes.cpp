#include "platform/com/classes.h"

#include <map>
#include <mutex>
#include <tuple>

#include "platform/win32/guid.h"
#include "platform/win32/wcrt.h"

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
    std::u16string progId;  // folded
    com::Creator creator;
    com::Aggregator aggregator;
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

// A programmatic identifier as the table keys it: ASCII letters in lower case.
std::u16string Folded(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) c = towlower(c);
    return out;
}

// The identifier without a trailing version (".<digits>"), or empty.
std::u16string_view WithoutVersion(std::u16string_view s) {
    std::size_t i = s.size();
    while (i > 0 && s[i - 1] >= u'0' && s[i - 1] <= u'9') --i;
    if (i == s.size() || i < 2 || s[i - 1] != u'.') return {};
    return s.substr(0, i - 1);
}

}  // namespace

namespace com {

bool RegisterClass(REFCLSID clsid, std::u16string_view progId, Creator creator, Aggregator aggregator) {
    ClassTable& t = Table();
    const std::u16string key = Folded(progId);
    std::lock_guard<std::mutex> g(t.lock);
    if (!creator || t.byClsid.count(clsid) || (!key.empty() && t.byProgId.count(key))) return false;
    t.byClsid.emplace(clsid, ClassRow{key, std::move(creator), std::move(aggregator)});
    if (!key.empty()) t.byProgId.emplace(key, clsid);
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
    if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)))
        return REGDB_E_CLASSNOTREG;
    com::Creator creator;
    com::Aggregator aggregator;
    {
        ClassTable& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.byClsid.find(rclsid);
        if (it == t.byClsid.end()) return REGDB_E_CLASSNOTREG;
        // Run outside the lock: creators may create.
        if (pUnkOuter)
            aggregator = it->second.aggregator;
        else
            creator = it->second.creator;
    }
    IUnknown* unk = nullptr;
    if (pUnkOuter) {
        if (!aggregator || riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        HRESULT hr = aggregator(pUnkOuter, &unk);
        if (FAILED(hr)) return hr;
        if (!unk) return E_UNEXPECTED;
        *ppv = unk;
        return S_OK;
    }
    HRESULT hr = creator(&unk);
    if (FAILED(hr)) return hr;
    if (!unk) return E_UNEXPECTED;
    hr = unk->QueryInterface(riid, ppv);
    unk->Release();
    return hr;
}

HRESULT OleRun(IUnknown* pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }

void CoFreeUnusedLibraries() {}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    const std::u16string key = Folded(std::u16string_view(lpszProgID, Length(lpszProgID)));
    ClassTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.byProgId.find(key);
    if (it == t.byProgId.end()) {
        const std::u16string_view unversioned = WithoutVersion(key);
        if (!unversioned.empty()) it = t.byProgId.find(std::u16string(unversioned));
    }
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
