/*
 * Moves recent entries between a combo, a setting and an XML file. On the way in, the combo's text
 * and the file's list are merged, stored as a setting and shown in the combo; on the way out, that
 * setting replaces one list in the document, which is then saved. Both directions load through
 * LoadCache, so a damaged file is handled the same way whichever runs first.
 */
#include "forms/engine/RecentCache.h"

#include <vector>

#include "forms/engine/ComboLists.h"
#include "forms/engine/DefinitionSettings.h"
#include "forms/engine/Dom.h"
#include "forms/engine/SettingsInterface.h"
#include "forms/model/Groups.h"
#include "forms/modules/Common.h"
#include "forms/modules/Shell.h"
#include "platform/forms/control.h"
#include "platform/win32/debug.h"
#include "platform/win32/files.h"

namespace forms {
namespace {

// Both lists are present because WriteOutSRS gives up when the element it has to fill is not
// found.
constexpr char16_t kNewCache[] = u"<Ptq><CSRS/><CFLD/></Ptq>";

bool IsFolderKey(const std::u16string& key) { return dom::UpperAscii(key) == u"DIR_CACHE"; }

void Debug(const std::u16string& text) { OutputDebugStringW(reinterpret_cast<LPCWSTR>(text.c_str())); }

bool FileExists(const std::u16string& path) {
    const DWORD a = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str()));
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The text is embedded in brackets inside a longer sentence, so closing line breaks and full stops
// are cut: "Bad tag.\r\n" becomes "Bad tag".
std::u16string ParseReason(IXMLDOMDocument* document) {
    _com_ptr_t<IXMLDOMParseError> error;
    BSTR reason = nullptr;
    if (document && SUCCEEDED(document->get_parseError(&error)) && error) error->get_reason(&reason);
    std::u16string text(TrimBlanks(dom::Take(reason)));
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u'.')) text.pop_back();
    return text.empty() ? u"not an XML document" : text;
}

// Missing also covers a damaged file that could not be renamed. ReadCacheList stops at Missing but
// goes on after SetAside with an empty document, so the combo's own text can still form a list;
// WriteOutSRS treats the two alike.
enum class Loaded { Missing, Read, SetAside };

// The cache file into `document`; a file that is no XML document is
// renamed "<path>.bad" and the status says so.
Loaded LoadCache(clssGlobals_& settings, const std::u16string& path, _com_ptr_t<IXMLDOMDocument>& document) {
    document = dom::NewDocument();
    if (!document || !FileExists(path)) return Loaded::Missing;
    if (dom::LoadFile(document.GetInterfacePtr(), path)) return Loaded::Read;
    // The reason belongs to the document that failed to load, so it is read before that document
    // is replaced below.
    const std::u16string reason = ParseReason(document.GetInterfacePtr());
    const std::u16string aside = path + u".bad";
    // An earlier ".bad" file is overwritten, so one damaged copy is kept at most.
    const bool moved = MoveFileExW(reinterpret_cast<LPCWSTR>(path.c_str()), reinterpret_cast<LPCWSTR>(aside.c_str()),
                                   MOVEFILE_REPLACE_EXISTING) != FALSE;
    settings.gnStatusCode = kStatusCacheSetAside;
    settings.gszStatusString = u"The file of recent entries \"" + path + u"\" cannot be read (" + reason + u"); " +
                               (moved ? u"it was set aside as \"" + aside + u"\"."
                                      : std::u16string(u"it could not be set aside and is left as it is."));
    Debug(u"Error: <Reading SRS data file, " + path + u">");
    document = dom::NewDocument();
    return moved ? Loaded::SetAside : Loaded::Missing;
}

std::u16string TextOf(IXMLDOMNode* node) {
    BSTR text = nullptr;
    if (FAILED(node->get_text(&text))) return {};
    return dom::Take(text);
}

void Append(std::u16string& list, const std::u16string& entry) {
    if (!list.empty()) list += u"\r\n";
    list += entry;
}

// The old file is touched only by the final rename, so a failed or partial write leaves it whole.
// The temporary file is made in the same folder because MoveFileExW without MOVEFILE_COPY_ALLOWED
// cannot move a file to another volume.
bool SaveThroughTemporary(IXMLDOMDocument* document, const std::u16string& path, std::u16string& reason) {
    const std::size_t slash = path.find_last_of(u"\\/");
    const std::u16string folder = slash == std::u16string::npos ? u"." : path.substr(0, slash);
    std::u16string temporary;
    if (win32::TempFileName(folder, u"ptq", 0, temporary) == 0) {
        reason = u"no new file can be made in \"" + folder + u"\"";
        return false;
    }
    VARIANT target;
    VariantInit(&target);
    target.vt = VT_BSTR;
    target.bstrVal = SysAllocStringLen(temporary.data(), static_cast<UINT>(temporary.size()));
    const HRESULT hr = document->save(target);
    // The VARIANT owns the string, so it is released here, before the result is looked at, on
    // success and failure alike.
    VariantClear(&target);
    if (SUCCEEDED(hr) && MoveFileExW(reinterpret_cast<LPCWSTR>(temporary.c_str()),
                                     reinterpret_cast<LPCWSTR>(path.c_str()), MOVEFILE_REPLACE_EXISTING))
        return true;
    DeleteFileW(reinterpret_cast<LPCWSTR>(temporary.c_str()));
    reason = SUCCEEDED(hr) ? u"the file cannot be replaced" : u"the file cannot be written";
    return false;
}

}  // namespace

bool GetCachePath(std::u16string& path) {
    path.clear();
    std::u16string folder;
    if (!GetSpecialFolderPath(kFolderAppData, folder)) return false;
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    folder += u"Vosk\\Pictavo\\Ptq\\";
    if (!MakeFolderPath(folder)) return false;
    path = folder + u"Ptq.tmp";
    return true;
}

bool ReadCacheList(clssGlobals_& settings, const std::u16string& cachePath, const std::u16string& key,
                   const std::u16string& current, std::u16string& list) {
    list.clear();
    _com_ptr_t<IXMLDOMDocument> document;
    if (cachePath.empty() || LoadCache(settings, cachePath, document) == Loaded::Missing) return false;
    const bool folders = IsFolderKey(key);
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    dom::Select(document.GetInterfacePtr(), folders ? u"//CFLD/FLD" : u"//CSRS/SRS", nodes);
    // The combo's text goes in as it is, without the trimming and filters applied to the file's
    // entries.
    if (!current.empty()) list = current;
    std::vector<std::u16string> taken;
    for (const auto& node : nodes) {
        const std::u16string entry(TrimBlanks(TextOf(node.GetInterfacePtr())));
        // The list is joined with CR LF, so an entry holding a line break would come back as two.
        if (entry.empty() || entry.find_first_of(u"\r\n") != std::u16string::npos) continue;
        if (folders) {
            // The current folder is compared by folded key, the file's entries among themselves
            // exactly. With "C:\Maps" current, the entries "c:\maps", "D:\A", "d:\a", "D:\A" add
            // only "D:\A" and "d:\a".
            if (FoldedKey(entry) == FoldedKey(current)) continue;
            bool repeated = false;
            for (const std::u16string& t : taken) repeated = repeated || t == entry;
            if (repeated) continue;
            taken.push_back(entry);
        } else {
            std::u16string name, second, rest;
            // The parse serves only as a filter; its parts are dropped and the whole entry is
            // listed.
            if (!ParseQuotedLabel(entry, name, second, rest)) continue;
        }
        Append(list, entry);
    }
    return !list.empty();
}

bool ReadInSRS(Control& combo, const std::u16string& key, const std::u16string& cachePath, clssGlobals_& settings,
               ItemValueTable& items) {
    std::u16string list;
    if (!ReadCacheList(settings, cachePath, key, combo.Text(), list)) return false;
    const std::u16string name = IsFolderKey(key) ? u"DIR_CACHE" : u"SRS";
    SetProperty(settings, nullptr, name, list);
    ListFill fill{settings, items, name};
    // FillComboList expects the setting's name as the first line, ahead of the entries.
    FillComboList(combo, name + u"\r\n" + list, 0, fill);
    return true;
}

bool WriteOutSRS(const std::u16string& key, const std::u16string& cachePath, clssGlobals_& settings) {
    const bool folders = IsFolderKey(key);
    const std::u16string setting = GetDefSetting(settings, folders ? u"DIR_CACHE" : u"SRS");
    // This test comes before LoadCache, so an empty setting neither clears the stored list nor
    // sets a damaged file aside.
    if (setting.empty() || cachePath.empty()) return false;
    const std::u16string listName = folders ? u"CFLD" : u"CSRS", itemName = folders ? u"FLD" : u"SRS";
    _com_ptr_t<IXMLDOMDocument> document;
    // Unless the file was read, the fresh document LoadCache leaves behind receives the empty
    // skeleton.
    if (LoadCache(settings, cachePath, document) != Loaded::Read &&
        !dom::LoadText(document.GetInterfacePtr(), kNewCache)) {
        Debug(u"Error: At WriteOutSRS <the new document cannot be made>");
        return false;
    }
    _com_ptr_t<IXMLDOMNode> list;
    if (FAILED(document->selectSingleNode(dom::Bstr(u"//" + listName), &list)) || !list) return false;
    // Removing the first child is what moves the loop on, so a failed removal has to return or the
    // loop would not end.
    while (_com_ptr_t<IXMLDOMNode> child = dom::FirstChildOf(list.GetInterfacePtr())) {
        _com_ptr_t<IXMLDOMNode> removed;
        if (FAILED(list->removeChild(child.GetInterfacePtr(), &removed))) return false;
    }
    const std::vector<std::u16string> lines = SplitAll(setting, u"\r\n");
    // The limit applies to positions, not to entries written: with 22 lines of which the third is
    // blank, positions 0 to 19 are visited and 19 entries are written.
    for (std::size_t i = 0; i < lines.size() && i < kCacheListLimit; ++i) {
        const std::u16string entry(TrimBlanks(lines[i]));
        if (entry.empty()) continue;
        _com_ptr_t<IXMLDOMElement> item;
        if (FAILED(document->createElement(dom::Bstr(itemName), &item)) || !item) return false;
        // Setting the text through the DOM lets characters such as "&" and "<" be escaped on
        // saving.
        item->put_text(dom::Bstr(entry));
        _com_ptr_t<IXMLDOMNode> added;
        if (FAILED(list->appendChild(item.GetInterfacePtr(), &added))) return false;
    }
    std::u16string reason;
    if (!SaveThroughTemporary(document.GetInterfacePtr(), cachePath, reason)) {
        Debug(u"Error: At WriteOutSRS <" + reason + u">");
        return false;
    }
    return true;
}

}  // namespace forms
