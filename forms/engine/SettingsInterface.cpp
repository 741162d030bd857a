#include "forms/engine/SettingsInterface.h"

#include <vector>

#include "forms/modules/Common.h"
#include "forms/modules/ListValues.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

namespace forms {

namespace {

std::u16string Trimmed(const std::u16string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
    return s.substr(a, b - a);
}

bool SetRecentSpatialReferences(TextCollection& colSP, const std::u16string& aVal) {
    std::u16string label, second, rest;
    const std::u16string first = aVal.substr(0, aVal.find(u"\r\n"));
    if (!ParseQuotedLabel(first, label, second, rest)) return false;
    if (colSP.Find(label + u"{SRS}")) return false;
    const std::u16string* stored = colSP.Find(u"SRS");
    if (!stored) {
        colSP.Set(u"SRS", aVal);
        return true;
    }
    // The new lines first, then those of the stored list they do not repeat.
    std::u16string merged = aVal;
    const std::vector<std::u16string> fresh = SplitAll(aVal, u"\r\n");
    for (const std::u16string& line : SplitAll(*stored, u"\r\n")) {
        bool repeated = line.empty();
        for (const std::u16string& f : fresh) repeated = repeated || f == line;
        if (!repeated) merged += u"\r\n" + line;
    }
    colSP.Set(u"SRS", merged);
    return true;
}

}  // namespace

bool SetProperty(clssGlobals_& settings, xmlWin* window, const std::u16string& aName, const std::u16string& aVal) {
    const std::u16string key = UpperKey(Trimmed(aName));
    if (Trimmed(aVal).empty()) return false;
    if (!settings.colSP) settings.colSP = std::make_shared<TextCollection>();
    TextCollection& colSP = *settings.colSP;
    if (key == u"SRS") return SetRecentSpatialReferences(colSP, aVal);
    if (key == u"FOCUSCHILDCTRL" && window) {
        // The window takes the focus first; a window that cannot keeps the
        // value out.
        Form& form = window->Window();
        if (!form.Loaded() || !IsWindow(form.Window())) return false;
        SetFocus(form.Window());
        window->SetCtrlFocus(IsTrueString(aVal));
    }
    colSP.Remove(key);
    colSP.Add(key, aVal);
    return true;
}

std::u16string GetProperty(const clssGlobals_& settings, const std::u16string& aName) {
    const std::u16string* value = settings.colSP ? settings.colSP->Find(aName) : nullptr;
    return value ? *value : std::u16string();
}

}  // namespace forms
