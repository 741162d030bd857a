/*
 * Finds a readable name for a COM class, asking a live object of the class first and the registry
 * second. ClassDisplayName runs the two helpers in that order, and each returns true only when it
 * has filled the caller's string. When both fail, a fixed text is the answer.
 */
#include "symbology/module/DisplayName.h"

#include <vector>

#include "platform/com/classes.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/kernfold/kernfold.h"
#include "platform/win32/bstr.h"
#include "platform/win32/registry.h"

namespace symbology {

namespace {

constexpr DWORD kAllContexts = 23;

bool NameFromObject(REFCLSID clsid, std::u16string& name) {
    IUnknown* unknown = nullptr;
    if (FAILED(kf::KfCreateInstance(clsid, nullptr, kAllContexts, IID_IUnknown, reinterpret_cast<void**>(&unknown))) ||
        !unknown)
        return false;
    IHostDisplayName* named = nullptr;
    // A failed OleRun leaves named null, so it ends in the same false as an object without the
    // interface, and unknown is released on either path.
    if (SUCCEEDED(OleRun(unknown))) unknown->QueryInterface(IID_IHostDisplayName, reinterpret_cast<void**>(&named));
    unknown->Release();
    if (!named) return false;
    BSTR text = nullptr;
    const HRESULT hr = named->get_DisplayName(&text);
    named->Release();
    if (FAILED(hr)) {
        SysFreeString(text);
        return false;
    }
    // An empty name still counts as an answer, so the registry is not asked after it.
    name = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return true;
}

bool NameFromRegistry(REFCLSID clsid, std::u16string& name) {
    const std::u16string key = u"CLSID\\" + com::GuidText(clsid);
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    DWORD type = 0, bytes = 0;
    bool found = false;
    if (RegQueryValueExW(opened, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ) {
        // One element more than the value needs stays zero, which ends the text even when the
        // stored value has no terminator: 20 bytes give 11 elements, and the read is offered 20
        // bytes.
        std::vector<char16_t> buffer(bytes / sizeof(char16_t) + 1, u'\0');
        DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(char16_t));
        if (RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) ==
            ERROR_SUCCESS) {
            name = buffer.data();  // up to the first terminator
            const std::size_t point = name.find(u'.');
            // "Lib.Thing" becomes ".Thing"; a value without a point is kept whole.
            if (point != std::u16string::npos) name.erase(0, point);
            found = true;
        }
    }
    RegCloseKey(opened);
    return found;
}

}  // namespace

std::u16string ClassDisplayName(REFCLSID clsid) {
    std::u16string name;
    if (NameFromObject(clsid, name) || NameFromRegistry(clsid, name)) return name;
    return u"Unnamed Object";
}

}  // namespace symbology
