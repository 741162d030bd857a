/*
 * Turns a list definition into the items of a combo box or list box. FillComboList first replaces
 * a data source by the text it yields, then tries the bracket forms, and otherwise cuts the text
 * into parts at semicolons or line breaks. Items reach the control through ListSink, which drops
 * repeats, stops at the limit and records the status. For a combo box it also passes each added
 * text to WidestText, so the drop-down can be sized once at the end.
 */
#include "forms/engine/ComboLists.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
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
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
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

// FoldedKey, with ASCII texts folded here.
std::u16string Folded(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        // One character outside ASCII drops the partial result and lets FoldedKey fold the whole
        // text, so a key is never a mix of both ways of folding.
        if (c >= 0x80) return FoldedKey(text);
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

// The widest of the texts a combo box gets, measured in its device context
// without measuring each: a text's width is estimated from the widths of
// its characters (each measured once) and only the texts that could be the
// widest are measured whole (an estimate is taken to be within a pixel a
// character of the text's width).
class WidestText {
public:
    ~WidestText() {
        if (dc_) ReleaseDC(window_, dc_);
    }

    // Keeps low_, the greatest width some text is sure to reach, and the texts that may still
    // reach it. With low_ at 90, a text of 10 characters estimated at 120 lies between 110 and
    // 130: low_ becomes 110, candidates whose upper bound is below 110 go, and a later text that
    // can reach only 105 is skipped.
    void Note(HWND window, const std::u16string& text) {
        if (!Ready(window)) return;
        long estimate = 0;
        for (char16_t c : text) estimate += CharWidth(c);
        const long slack = static_cast<long>(text.size());
        if (estimate + slack < low_) return;
        if (estimate - slack > low_) {
            low_ = estimate - slack;
            std::erase_if(candidates_, [this](const Candidate& k) { return k.high < low_; });
        }
        candidates_.push_back({estimate + slack, text});
    }

    void Fit(HWND window) {
        if (!Ready(window)) return;
        LONG widest = 0;
        for (const Candidate& k : candidates_) {
            if (k.high < low_) continue;
            SIZE size{};
            if (GetTextExtentPoint32W(dc_, reinterpret_cast<LPCWSTR>(k.text.c_str()), static_cast<int>(k.text.size()), &size))
                widest = std::max(widest, size.cx);
        }
        // The width of a vertical scroll bar is added so that the bar does not cover the end of
        // the widest text. Without candidates the drop-down keeps its width.
        if (!candidates_.empty())
            SendMessageW(window, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + GetSystemMetrics(SM_CXVSCROLL)), 0);
    }

private:
    struct Candidate {
        long high;
        std::u16string text;
    };

    // The device context is fetched on first use and kept until the destructor releases it, so one
    // object measures for one window: the window of a later call is not looked at. If GetDC fails,
    // Note and Fit do nothing and the next call tries again.
    bool Ready(HWND window) {
        if (!dc_) {
            window_ = window;
            dc_ = GetDC(window);
        }
        return dc_ != nullptr;
    }

    long CharWidth(char16_t c) {
        // Characters below kCommon are looked up in a flat table, where -1 marks one not measured
        // yet; the others go through the hash map.
        if (c < kCommon) {
            long& w = common_[c];
            if (w < 0) w = Measure(c);
            return w;
        }
        const auto found = chars_.find(c);
        if (found != chars_.end()) return found->second;
        return chars_.emplace(c, Measure(c)).first->second;
    }

    long Measure(char16_t c) {
        SIZE size{};
        GetTextExtentPoint32W(dc_, reinterpret_cast<LPCWSTR>(&c), 1, &size);
        return size.cx;
    }

    static constexpr char16_t kCommon = 0x250;

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    long low_ = 0;
    std::vector<Candidate> candidates_;
    std::vector<long> common_ = std::vector<long>(kCommon, -1);
    std::unordered_map<char16_t, long> chars_;
};

// The control's items through its window's list messages, with the texts
// it holds (folded) so that a repeat is found at once.
class ListSink {
public:
    // Items already in the control count towards the limit, and their texts are held so that a new
    // item repeating one of them is dropped. A negative ListCount is taken as an empty list.
    ListSink(Control& control, ListFill& fill) : control_(control), fill_(fill) {
        combo_ = control.Kind() == ControlKind::ComboBox;
        const std::int32_t count = control.ListCount();
        count_ = count < 0 ? 0 : static_cast<std::size_t>(count);
        hadItems_ = count_ > 0;
        held_.reserve(count_ + 16);
        for (std::int32_t i = 0; i < count; ++i) held_.insert(Folded(control.List(i)));
    }

    bool Full() const { return count_ >= fill_.limit; }
    // Room for about this many more texts.
    void Expect(std::size_t more) { held_.reserve(count_ + std::min(more, fill_.limit)); }
    bool Stopped() const { return stopped_; }

    // Adds the item unless the list holds its text; false once the list is
    // full (the status then names the element).
    bool Add(const std::u16string& text, const std::u16string* value) {
        // The key goes in before the limit is tested, so a repeat met by a full list is passed
        // over quietly and only a new text stops the fill. That text's key is taken out again
        // because it never becomes an item.
        std::u16string key = Folded(text);
        const auto [at, fresh] = held_.insert(std::move(key));
        if (!fresh) return true;
        if (Full()) {
            held_.erase(at);
            Stop();
            return false;
        }
        const LRESULT index = SendMessageW(control_.Window(), combo_ ? CB_ADDSTRING : LB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(text.c_str()));
        // A negative result is the control's error code: the item is not counted and gets no
        // value, and the fill goes on with the next one.
        if (index < 0) return true;
        ++count_;
        if (combo_) widths_.Note(control_.Window(), text);
        // The value is tied to the index the control returned, not to the count, because a sorted
        // list may insert the text anywhere.
        if (value) SetItemValueId(control_, static_cast<std::int32_t>(index), fill_.items.Add(*value));
        return true;
    }

    void Stop() {
        // Only the first call writes the status, so FillComboList may call this after Add has
        // already done so.
        if (stopped_) return;
        stopped_ = true;
        fill_.settings.gnStatusCode = kStatusListTooLong;
        fill_.settings.gszStatusString = u"The list of the element \"" + fill_.element + u"\" holds more than " +
                                         Number(static_cast<long long>(fill_.limit)) +
                                         u" items; the items past them are left out.";
    }

    // Selects index 0 of the whole list, which can be an item that was there before the fill.
    // Setting the selection by message sends the parent no selection-change notification.
    void SelectFirst() {
        SendMessageW(control_.Window(), combo_ ? CB_SETCURSEL : LB_SETCURSEL, 0, 0);
    }

    // A combo box's drop-down fitted to its widest item.
    void FitDropWidth() {
        if (!combo_) return;
        // widths_ has seen only the texts added here, so its result would miss the items that were
        // there before.
        if (hadItems_) FitComboDropWidth(control_.Window());
        else widths_.Fit(control_.Window());
    }

private:
    Control& control_;
    ListFill& fill_;
    bool combo_ = false;
    bool stopped_ = false;
    bool hadItems_ = false;
    std::size_t count_ = 0;
    WidestText widths_;
    std::unordered_set<std::u16string> held_;
};

bool ReadWhole(std::u16string_view text, long long& n) {
    const std::u16string_view t = TrimBlanks(text);
    if (t.empty()) return false;
    double v = 0;
    // The bound of 9.0e18 keeps llround within long long, whose maximum is about 9.22e18, and
    // leaves AddRange room to step past hi without overflow. A fraction is rounded, so 2.5 becomes
    // 3. On false, n is left as it was.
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
        // The search takes wildcards in the last part of a path only, so a pattern with one in its
        // folder part adds nothing.
        if (folder.find_first_of(u"*?") != std::u16string_view::npos) return;
    }
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    bool more = true;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // Gathering ends at one name more than kListItemLimit, so that with the default limit
            // the sink still meets a name too many and reports the list as too long.
            names.emplace_back(reinterpret_cast<const char16_t*>(found.cFileName));
            // More names than a list takes are never gathered.
            if (names.size() > kListItemLimit) break;
        }
        more = FindNextFileW(h, &found) != FALSE;
    } while (more);
    FindClose(h);
    // The file system promises no order of its own. The comparison is by character code, so
    // "B.txt" comes before "a.txt".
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
    // A file of that name wins; only when there is none, or it is a folder, is the same text tried
    // as a path into xad_. The text of the node found there then serves as the file path, while
    // the whole argument still goes to GetTPDValues.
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
    std::u16string source;
    std::u16string keyword, argument;
    const bool dataSource = ParseBracketKeyword(std::u16string(TrimBlanks(definition)), true, keyword, argument) &&
                            keyword == u"TPDEF" && !argument.empty();
    if (dataSource && !ReadDataSource(definition, fill, source)) return false;
    const std::u16string& def = dataSource ? source : definition;

    // The bracket forms are read with the escapes resolved.
    std::u16string text2;
    // text2 stays empty unless the definition holds both brackets, and an empty text2 fails the
    // bracket test below, so a plain list goes straight to the splitting loop.
    if (def.find(u'[') != std::u16string::npos && def.find(u']') != std::u16string::npos) UnescapeText(def, text2);
    ListSink sink(control, fill);
    if (text2.size() > 2 && text2.front() == u'[' && text2.back() == u']') {
        // rawInner keeps the letter case for the file pattern, while its upper-case copy serves to
        // recognise the form. It is a view into text2, which must not change while it is in use.
        const std::u16string_view rawInner = TrimBlanks(std::u16string_view(text2).substr(1, text2.size() - 2));
        const std::u16string inner = dom::UpperAscii(std::u16string(rawInner));
        const std::vector<std::u16string> range = SplitAll(inner, u"-");
        const std::vector<std::u16string> assign = SplitAll(inner, u"=");
        bool bracketForm = false;
        if (range.size() == 2) {
            // Set before the bounds are read, so that a range that yields nothing, such as
            // "[9-3]", is not added as a plain item further down.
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
            sink.FitDropWidth();
            return !sink.Stopped();
        }
    }

    // Spatial references and folders come one a line after a first line
    // that names the list; a one-line definition is a plain list whatever
    // its items hold.
    const std::size_t firstBreak = def.find(u"\r\n");
    const std::u16string_view head = std::u16string_view(def).substr(0, firstBreak);
    const bool lines = firstBreak != std::u16string::npos;
    const bool folders = lines && (dom::UpperAscii(std::u16string(TrimBlanks(head))) == u"DIR_CACHE" ||
                                   (!ContainsAsciiCaseless(head, u"SRS") && ContainsAsciiCaseless(head, u"DIR_CACHE")));
    const bool srs = lines && !folders && ContainsAsciiCaseless(head, u"SRS");
    char16_t decimal = u'.';
    const bool localDecimal = valueType == 2 && UserDecimalSeparator(decimal);
    const std::u16string_view separator = srs || folders ? u"\r\n" : u";";
    const std::u16string_view all(def);
    // One more than the separators is the number of parts: "a;b;c" has two and makes three. For
    // line breaks, the last character of the separator is what gets counted.
    sink.Expect(static_cast<std::size_t>(std::count(all.begin(), all.end(), separator.back())) + 1);
    std::size_t at = 0;
    // The bound is inclusive so that an empty part at the end is seen as well. "a;" gives "a" and
    // then, with at equal to the size of 2, an empty text; an empty definition gives one empty
    // item. After the last part, at lies past the size and the loop ends.
    for (std::size_t i = 0; at <= all.size(); ++i) {
        std::size_t end = all.find(separator, at);
        if (end == std::u16string_view::npos) end = all.size();
        std::u16string part(TrimBlanks(all.substr(at, end - at)));
        at = end + separator.size();
        if (localDecimal) std::replace(part.begin(), part.end(), u'.', decimal);
        // Part 0 is the line that names the list, not an entry.
        if ((srs || folders) && (i == 0 || part.empty())) continue;
        if (srs) {
            std::u16string label, second, rest;
            // Appending the label brings the entry into the "value:text" shape that the split
            // below expects.
            if (ParseQuotedLabel(part, label, second, rest)) part += u":" + label;
        }
        // A folder is taken whole, since the colon and backslashes of "C:\Data" would otherwise be
        // read as a split mark and escapes.
        if (folders || part.find_first_of(u"\\:") == std::u16string::npos) {
            // No value of its own: the item stands for its text.
            if (!sink.Add(part, nullptr)) break;
            continue;
        }
        bool added = true;
        std::u16string value, text;
        if (!SplitAtUnescaped(part, u':', value, text)) value.clear(), text.clear();
        const std::u16string trimmedValue(TrimBlanks(value));
        if (!text.empty()) {
            const std::u16string shown(TrimBlanks(text));
            if (srs) {
                const std::u16string key = std::u16string(kSrsPrefix) + shown;
                added = sink.Add(shown, &key);
                // Add returns true for a repeated name too, so the setting is also written for an
                // entry that adds no item.
                if (added) SetProperty(fill.settings, nullptr, shown + std::u16string(kSrsSuffix), trimmedValue);
            } else {
                // A value equal to the shown text is not stored; such an item stands for its text.
                added = sink.Add(shown, trimmedValue == shown ? nullptr : &trimmedValue);
            }
        } else {
            added = sink.Add(trimmedValue, nullptr);
        }
        if (!added) break;
    }
    sink.SelectFirst();
    sink.FitDropWidth();
    return !sink.Stopped();
}

}  // namespace forms
