#include "forms/engine/ComboLists.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/engine/Lookups.h"
#include "forms/engine/SettingsInterface.h"
#include "forms/engine/TpdSource.h"
#include "forms/model/Groups.h"
#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/Shell.h"
#include "forms/modules/Text.h"
#include "forms/modules/TypedValues.h"
#include "platform/forms/control.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/pump.h"
#include "platform/win32/files.h"

namespace forms {
namespace {

constexpr std::u16string_view kSrsSuffix = u"{SRS}";
constexpr std::u16string_view kSrsPrefix = u"{SRS}";

std::u16string Number(long long n) {
    std::u16string out;
    for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
    return out;
}

// The control's items through its window's list messages, with the texts
// it holds (folded) so that a repeat is found at once.
class ListSink {
public:
    ListSink(Control& control, ListFill& fill) : control_(control), fill_(fill) {
        combo_ = control.Kind() == ControlKind::ComboBox;
        const std::int32_t count = control.ListCount();
        count_ = count < 0 ? 0 : static_cast<std::size_t>(count);
        held_.reserve(count_ + 64);
        for (std::int32_t i = 0; i < count; ++i) held_.insert(FoldedKey(control.List(i)));
    }

    bool Full() const { return count_ >= fill_.limit; }
    bool Stopped() const { return stopped_; }

    // Adds the item unless the list holds its text; false once the list is
    // full (the status then names the element).
    bool Add(const std::u16string& text, const std::u16string* value) {
        if (!held_.insert(FoldedKey(text)).second) return true;
        if (Full()) {
            held_.erase(FoldedKey(text));
            Stop();
            return false;
        }
        const LRESULT index = SendMessageW(control_.Window(), combo_ ? CB_ADDSTRING : LB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(text.c_str()));
        if (index < 0) return true;
        ++count_;
        if (value) SetItemValueId(control_, static_cast<std::int32_t>(index), fill_.items.Add(*value));
        return true;
    }

    void Stop() {
        if (stopped_) return;
        stopped_ = true;
        fill_.settings.gnStatusCode = kStatusListTooLong;
        fill_.settings.gszStatusString = u"The list of the element \"" + fill_.element + u"\" holds more than " +
                                         Number(static_cast<long long>(fill_.limit)) +
                                         u" items; the items past them are left out.";
    }

    void SelectFirst() {
        SendMessageW(control_.Window(), combo_ ? CB_SETCURSEL : LB_SETCURSEL, 0, 0);
    }

private:
    Control& control_;
    ListFill& fill_;
    bool combo_ = false;
    bool stopped_ = false;
    std::size_t count_ = 0;
    std::unordered_set<std::u16string> held_;
};

bool ReadWhole(std::u16string_view text, long long& n) {
    const std::u16string_view t = TrimBlanks(text);
    if (t.empty()) return false;
    double v = 0;
    if (!LeadingNumber(t, v) || !std::isfinite(v) || std::fabs(v) > 9.0e18) return false;
    n = std::llround(v);
    return true;
}

void AddRange(ListSink& sink, long long lo, long long hi) {
    for (long long n = lo; n <= hi; ++n)
        if (!sink.Add(Number(n), nullptr)) return;
}

// The files (not folders) of the pattern's own folder whose names match
// its last part, sorted by their text.
void AddFiles(ListSink& sink, const std::u16string& pattern) {
    const std::size_t slash = pattern.find_last_of(u"\\/");
    if (slash != std::u16string::npos) {
        const std::u16string_view folder = std::u16string_view(pattern).substr(0, slash);
        if (folder.find_first_of(u"*?") != std::u16string_view::npos) return;
    }
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    bool more = true;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.emplace_back(reinterpret_cast<const char16_t*>(found.cFileName));
            // More names than a list takes are never gathered.
            if (names.size() > kListItemLimit) break;
        }
        more = FindNextFileW(h, &found) != FALSE;
    } while (more);
    FindClose(h);
    std::sort(names.begin(), names.end());
    for (const std::u16string& name : names)
        if (!sink.Add(name, nullptr)) return;
}

// A data source: the bracket keyword's argument, its first ","-item a file
// or an XPath of the attribute definition naming one. False when the list
// stays as it is.
bool ReadDataSource(const std::u16string& definition, ListFill& fill, std::u16string& list) {
    std::u16string keyword, argument;
    const std::u16string trimmed(TrimBlanks(definition));
    if (!ParseBracketKeyword(trimmed, true, keyword, argument) || argument.empty()) return false;
    std::u16string path;
    GetSplitItem(argument, 0, u",", path);
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str()));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        _com_ptr_t<IXMLDOMNode> node;
        if (!fill.settings.xad_ ||
            FAILED(fill.settings.xad_->selectSingleNode(dom::Bstr(path), &node)) || !node) {
            fill.settings.gnStatusCode = kStatusListSourceFailed;
            fill.settings.gszStatusString = u"The data source \"" + path + u"\" of the element \"" + fill.element +
                                            u"\" is neither a file nor a node of the attribute definition.";
            return false;
        }
        BSTR text = nullptr;
        node->get_text(&text);
        path = std::u16string(TrimBlanks(dom::Take(text)));
    }
    return GetTPDValues(fill.settings, path, argument, list);
}

}  // namespace

bool FillComboList(Control& control, const std::u16string& definition, std::int16_t valueType, ListFill& fill) {
    if (control.Kind() != ControlKind::ComboBox && control.Kind() != ControlKind::ListBox) return false;
    std::u16string def = definition;
    std::u16string keyword, argument;
    if (ParseBracketKeyword(std::u16string(TrimBlanks(definition)), true, keyword, argument) &&
        keyword == u"TPDEF" && !argument.empty()) {
        std::u16string list;
        if (!ReadDataSource(definition, fill, list)) return false;
        def = std::move(list);
    }

    std::u16string text2;
    UnescapeText(def, text2);
    ListSink sink(control, fill);
    const bool combo = control.Kind() == ControlKind::ComboBox;
    if (text2.size() > 2 && text2.front() == u'[' && text2.back() == u']') {
        const std::u16string_view rawInner = TrimBlanks(std::u16string_view(text2).substr(1, text2.size() - 2));
        const std::u16string inner = dom::UpperAscii(std::u16string(rawInner));
        const std::vector<std::u16string> range = SplitAll(inner, u"-");
        const std::vector<std::u16string> assign = SplitAll(inner, u"=");
        bool bracketForm = false;
        if (range.size() == 2) {
            bracketForm = true;
            long long lo = 0, hi = 0;
            if (ReadWhole(range[0], lo) && ReadWhole(range[1], hi) && lo <= hi) {
                // Never more numbers than the list has room for.
                if (hi - lo >= static_cast<long long>(fill.limit)) {
                    AddRange(sink, lo, lo + static_cast<long long>(fill.limit));
                    sink.Stop();
                } else {
                    AddRange(sink, lo, hi);
                }
            }
            sink.SelectFirst();
        } else if (inner.find(u'=') != std::u16string::npos && assign.size() == 2) {
            bracketForm = true;
            if (TrimBlanks(assign[0]) == u"FILE_LIST") {
                // The pattern as written: folders and names keep their case.
                const std::size_t eq = rawInner.find(u'=');
                AddFiles(sink, std::u16string(TrimBlanks(rawInner.substr(eq + 1))));
                sink.SelectFirst();
            }
        }
        if (bracketForm) {
            if (combo) FitComboDropWidth(control.Window());
            return !sink.Stopped();
        }
    }

    // A list headed "DIR_CACHE" is a folder list whatever its folders hold.
    const std::u16string head = dom::UpperAscii(std::u16string(TrimBlanks(std::u16string_view(def).substr(0, def.find(u"\r\n")))));
    const bool folders = head == u"DIR_CACHE" ||
                         (!ContainsAsciiCaseless(def, u"SRS") && ContainsAsciiCaseless(def, u"DIR_CACHE"));
    const bool srs = !folders && ContainsAsciiCaseless(def, u"SRS");
    char16_t decimal = u'.';
    const bool localDecimal = valueType == 2 && UserDecimalSeparator(decimal);
    const std::vector<std::u16string> parts = SplitAll(def, srs || folders ? u"\r\n" : u";");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::u16string part(TrimBlanks(parts[i]));
        if (localDecimal) std::replace(part.begin(), part.end(), u'.', decimal);
        if ((srs || folders) && (i == 0 || part.empty())) continue;
        std::u16string value, text;
        if (folders) {
            value = part;
        } else {
            if (srs) {
                std::u16string label, second, rest;
                if (ParseQuotedLabel(part, label, second, rest)) part += u":" + label;
            }
            if (!SplitAtUnescaped(part, u':', value, text)) value.clear(), text.clear();
        }
        const std::u16string trimmedValue(TrimBlanks(value));
        bool added = true;
        if (!text.empty()) {
            const std::u16string shown(TrimBlanks(text));
            if (srs) {
                const std::u16string key = std::u16string(kSrsPrefix) + shown;
                added = sink.Add(shown, &key);
                if (added) SetProperty(fill.settings, nullptr, shown + std::u16string(kSrsSuffix), trimmedValue);
            } else {
                added = sink.Add(shown, &trimmedValue);
            }
        } else {
            added = sink.Add(trimmedValue, nullptr);
        }
        if (!added) break;
    }
    sink.SelectFirst();
    if (combo) FitComboDropWidth(control.Window());
    return !sink.Stopped();
}

}  // namespace forms
