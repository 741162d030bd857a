#include "engine/roamview/Converter.h"

#include <cwctype>

#include "engine/core/text/WideString.h"
#include "engine/extensions/TaskIterator.h"
#include "platform/win32/files.h"

namespace roamview {

// ---- paths ------------------------------------------------------------------

std::u16string FileNamePart(const std::u16string& path) {
    const size_t p = path.find_last_of(u"\\/:");
    return p == std::u16string::npos ? path : path.substr(p + 1);
}

std::u16string WithoutExtension(const std::u16string& path) {
    const size_t start = path.size() - FileNamePart(path).size();
    const size_t dot = path.rfind(u'.');
    return dot == std::u16string::npos || dot < start ? path : path.substr(0, dot);
}

std::u16string FolderPart(const std::u16string& path) {
    const size_t p = path.find_last_of(u"\\/");
    return p == std::u16string::npos ? std::u16string() : path.substr(0, p + 1);
}

std::u16string CanonicalFolder(const std::u16string& folder) {
    std::u16string s = folder;
    for (auto& c : s)
        if (c == u'/') c = u'\\';
    std::vector<std::u16string> parts;
    std::u16string head;  // drive or leading separator
    size_t i = 0;
    if (s.size() >= 2 && s[1] == u':') {
        head = s.substr(0, 2);
        i = 2;
    }
    if (i < s.size() && s[i] == u'\\') head += u'\\';
    std::u16string part;
    for (; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == u'\\') {
            if (part == u"..") {
                if (!parts.empty() && parts.back() != u"..") parts.pop_back();
                else if (head.empty()) parts.push_back(part);
            } else if (!part.empty() && part != u".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += s[i];
        }
    }
    std::u16string out = head;
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? u"\\" : u"") + parts[k];
    return out;
}

bool FileExists(const std::u16string& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return !path.empty() && a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

std::u16string Trimmed(const std::u16string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::iswspace(static_cast<wint_t>(s[a]))) ++a;
    while (b > a && std::iswspace(static_cast<wint_t>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
    return CWideString(a.c_str()).CompareNoCase(b.c_str()) == 0;
}

// _wtol: leading blanks, a sign, digits; 0 when there are none.
long WToL(const WCHAR* s) {
    if (!s) return 0;
    while (*s == u' ' || *s == u'\t') ++s;
    bool negative = false;
    if (*s == u'-' || *s == u'+') negative = *s++ == u'-';
    long long v = 0;
    while (*s >= u'0' && *s <= u'9') {
        v = v * 10 + (*s++ - u'0');
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    }
    return static_cast<long>(negative ? -v : v);
}

}  // namespace

// ---- address locators --------------------------------------------------------

HRESULT CAddressLocatorsMap::GetKey(int index, std::u16string* out) const {
    if (!out || index < 0 || index >= m_map.GetCount()) return E_INVALIDARG;
    POSITION p = m_map.GetStartPosition();
    std::u16string key, value;
    for (int i = 0; i <= index && p; ++i) m_map.GetNextAssoc(p, key, value);
    *out = key;
    return S_OK;
}

HRESULT CAddressLocatorsMap::GetPath(const WCHAR* key, std::u16string* out) const {
    if (!key || !out) return E_INVALIDARG;
    return m_map.Lookup(key, *out) ? S_OK : E_INVALIDARG;
}

HRESULT CAddressLocatorsMap::GetCount(int* out) const {
    if (!out) return E_INVALIDARG;
    *out = m_map.GetCount();
    return S_OK;
}

HRESULT CAddressLocatorsMap::Add(const WCHAR* key, const WCHAR* path) {
    if (!key || !path || !FileExists(path)) return E_INVALIDARG;
    m_map.SetAt(key, path);
    return S_OK;
}

// ---- layers map -----------------------------------------------------------------

void CLayersMap::Fill(dda::IDDAProject* project) {
    m_entries.clear();
    ext::CTaskIterator it;
    if (!it.Start(project)) return;
    dda::IDDATask* task = nullptr;
    while (it.Next(&task)) {
        auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(task);
        dda::IDDAPropertySet* props = extraction ? extraction->GetProperties() : nullptr;
        const WCHAR* layers = props ? props->GetProperty(u"TASK_LAYERS") : nullptr;
        if (layers) {
            int index = 1;
            const WCHAR* genShapes = props->GetProperty(u"GENSHAPES");
            if (genShapes && std::u16string(genShapes) == u"TRUE")
                index = static_cast<int>(WToL(props->GetProperty(u"SHAPEFIELD"))) + 1;
            const WCHAR* source = extraction->GetSourcePath();
            const WCHAR* output = extraction->GetOutputPath();
            const std::u16string dataSet = FileNamePart(source ? source : u"");
            const std::u16string kvo = std::u16string(output ? output : u"") + u".kvo";
            const std::u16string list = layers;
            size_t start = 0;
            for (;;) {
                const size_t semi = list.find(u';', start);
                const std::u16string token =
                    Trimmed(list.substr(start, semi == std::u16string::npos ? std::u16string::npos : semi - start));
                if (token.empty()) break;
                m_entries.push_back({token, dataSet, kvo, index});
                if (semi == std::u16string::npos) break;
                start = semi + 1;
            }
        }
        if (props) props->Release();
        task->Release();
    }
    Renumber();
}

void CLayersMap::Renumber() {
    const size_t n = m_entries.size();
    for (size_t i = 0; i < n; ++i) {
        size_t best = n;
        for (size_t j = i + 1; j < n; ++j)
            if (m_entries[j].kvoFile == m_entries[i].kvoFile &&
                (best == n || m_entries[j].dataSetIndex < m_entries[best].dataSetIndex))
                best = j;
        if (best != n && m_entries[best].dataSetIndex < m_entries[i].dataSetIndex) std::swap(m_entries[i], m_entries[best]);
    }
    std::vector<int> old(n);
    for (size_t i = 0; i < n; ++i) old[i] = m_entries[i].dataSetIndex;
    std::vector<bool> done(n, false);
    auto sameTexts = [&](size_t a, size_t b) {
        return m_entries[a].layerName == m_entries[b].layerName && m_entries[a].dataSetName == m_entries[b].dataSetName &&
               m_entries[a].kvoFile == m_entries[b].kvoFile;
    };
    for (size_t i = 0; i < n; ++i) {
        bool skip = false;
        for (size_t k = 0; k < n && !skip; ++k) skip = done[k] && sameTexts(i, k);
        if (skip) continue;
        int number = 1;
        m_entries[i].dataSetIndex = 1;
        done[i] = true;
        int previous = old[i];
        for (size_t j = i + 1; j < n; ++j) {
            if (m_entries[j].kvoFile != m_entries[i].kvoFile) continue;
            if (old[j] != previous) ++number;
            previous = old[j];
            m_entries[j].dataSetIndex = number;
            done[j] = true;
        }
    }
}

bool CLayersMap::FindByFile(const WCHAR* layerName, const WCHAR* kvoFileName, SLayerInfo* out) {
    const std::u16string name = Trimmed(layerName ? layerName : u"");
    for (const SLayerInfo& e : m_entries)
        if (SameNoCase(e.layerName, name) && SameNoCase(FileNamePart(e.kvoFile), kvoFileName ? kvoFileName : u"")) {
            if (out) *out = e;
            return true;
        }
    return false;
}

bool CLayersMap::FindByDataSet(const WCHAR* layerName, const WCHAR* dataSetPath, SLayerInfo* out) {
    const std::u16string name = Trimmed(layerName ? layerName : u"");
    const std::u16string title = WithoutExtension(FileNamePart(dataSetPath ? dataSetPath : u""));
    for (const SLayerInfo& e : m_entries)
        if (SameNoCase(e.layerName, name) && SameNoCase(WithoutExtension(e.dataSetName), title)) {
            if (out) *out = e;
            return true;
        }
    return false;
}

// ---- parameters -----------------------------------------------------------------

HRESULT CConverterParams::SetText(std::u16string& field, const WCHAR* text) {
    if (!text) return E_INVALIDARG;
    field = text;
    return S_OK;
}

HRESULT CConverterParams::GetText(const std::u16string& field, std::u16string* out) {
    if (!out) return E_INVALIDARG;
    *out = field;
    return S_OK;
}

HRESULT CConverterParams::GetAddressLocators(CMyUnkPtr<CAddressLocatorsMap>* out) {
    if (!out) return E_INVALIDARG;
    if (!m_locators) m_locators = CMyUnkPtr<CAddressLocatorsMap>(new CAddressLocatorsMap);
    *out = m_locators;
    return m_locators ? S_OK : E_FAIL;
}

HRESULT CConverterParams::GetLayersInfo(CMyUnkPtr<CLayersInfoI>* out) const {
    if (!out) return E_INVALIDARG;
    *out = m_layers;
    return S_OK;
}

HRESULT CConverterParams::SetLayersInfo(const CMyUnkPtr<CLayersInfoI>& info) {
    m_layers = info;
    return S_OK;
}

HRESULT CConverterParams::SetKind(int kind) {
    m_kind = kind;
    return S_OK;
}

HRESULT CConverterParams::GetKind(int* out) const {
    if (!out) return E_INVALIDARG;
    *out = m_kind;
    return S_OK;
}

HRESULT CConverterParams::SetLog(const CMyUnkPtr<CConverterLogI>& log) {
    m_log = log;
    return S_OK;
}

HRESULT CConverterParams::GetLog(CMyUnkPtr<CConverterLogI>* out) const {
    if (!out) return E_INVALIDARG;
    if (!m_log) return E_FAIL;
    *out = m_log;
    return S_OK;
}

HRESULT CConverterParams::SetMessageCodes(const CMyUnkPtr<ext::CGetCodeI>& codes) {
    m_codes = codes;
    return S_OK;
}

HRESULT CConverterParams::GetMessageCodes(CMyUnkPtr<ext::CGetCodeI>* out) const {
    if (!out) return E_INVALIDARG;
    if (!m_codes) return E_FAIL;
    *out = m_codes;
    return S_OK;
}

}  // namespace roamview
