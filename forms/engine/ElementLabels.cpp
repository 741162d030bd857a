#include "forms/engine/ElementLabels.h"

#include <cstdlib>
#include <vector>

#include "forms/engine/ControlLookup.h"
#include "forms/engine/Lookups.h"
#include "forms/modules/Common.h"
#include "forms/modules/Text.h"
#include "platform/forms/control.h"
#include "platform/forms/form.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace forms {
namespace {

// The user's own keyword, then the plain one.
bool FindLocalized(const KeywordLookup& find, const std::u16string& name, std::u16string_view suffix,
                   std::u16string& value) {
    const std::u16string localized = LocalizedKey(name, suffix);
    if (find(localized, value)) return true;
    const std::u16string plain = name + std::u16string(suffix);
    return localized != plain && find(plain, value);
}

}  // namespace

std::u16string JoinLabelLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    SplitAtLineMarks(text, lines);
    std::u16string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? u"\r\n" : u"") + lines[i];
    return out;
}

ElementTexts GetElementTexts(const std::u16string& name, const KeywordLookup& find) {
    ElementTexts t;
    std::u16string tip;
    if (FindLocalized(find, name, u"_LONGDESCRIPTION_", tip)) {
        std::int16_t lastLine = 0;
        WrapToolTipText(tip, lastLine);
        t.hasTooltip = true;
        ExpandNewlines(tip, t.tooltip);
    }
    std::u16string caption;
    if (!FindLocalized(find, name, u"_DESCRIPTION_", caption)) {
        caption = name;
        if (!caption.empty() && caption[0] >= u'a' && caption[0] <= u'z')
            caption[0] = static_cast<char16_t>(caption[0] - u'a' + u'A');
    }
    std::u16string unit;
    if (FindLocalized(find, name, u"_UOM_", unit) && !TrimBlanks(unit).empty()) {
        t.hasUnit = true;
        t.unit = unit;
    }
    t.label = JoinLabelLines(caption);
    if (!t.label.empty()) {
        t.buttonCaption = t.label;
        t.label += u": ";
    }
    return t;
}

std::int32_t LabelWidthTwips(HDC dc, const std::u16string& caption) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(caption.c_str()), static_cast<int>(caption.size()), &extent);
    return PixelsToTwips(extent.cx, false);
}

ElementLabelControls AddElementLabels(Form& window, clssGlobals_& settings, const ElementTexts& texts, bool firstTab) {
    ElementLabelControls out;
    out.label = &AddLabelControl(window, settings);
    if (texts.hasUnit) {
        out.unit = &AddLabelControl(window, settings);
        out.unit->SetCaption(texts.unit);
        out.unit->SetVisible(firstTab);
    }
    Control& label = *out.label;
    label.SetCaption(texts.label);
    label.SetVisible(firstTab);
    HWND w = window.Window();
    if (HDC dc = GetDC(w)) {
        label.SetWidth(static_cast<float>(LabelWidthTwips(dc, texts.label)));
        ReleaseDC(w, dc);
    }
    return out;
}

void FitCheckBoxCaption(Control& check, const std::u16string& caption, std::int32_t labelWidthTwips,
                        std::int16_t leftPos) {
    if (check.Caption() == TrimBlanks(caption)) return;
    RECT r{};
    GetWindowRect(check.Window(), &r);
    const std::int32_t pixels = static_cast<std::int32_t>(r.right - r.left);
    const std::int32_t extra = PixelsToTwips(std::abs(pixels - leftPos) + 37, false);
    check.SetCaption(caption);
    check.SetWidth(static_cast<float>(labelWidthTwips + extra));
}

}  // namespace forms
