/*
 * Answers small questions the layout asks about definition values and controls, above all where an
 * element is to be placed. ResolvePosition turns a position text into pixels, either from a plain
 * number or from an edge of a control that is already registered, which is why the order in which
 * controls are placed matters. ElementPositions wraps it for one element and turns unresolved
 * references into notes, while the caller keeps its default position.
 */
#include "forms/engine/DefinitionSettings.h"

#include <cmath>

#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/scripting/SharedClass.h"
#include "platform/forms/control.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window.h"

namespace forms {

std::u16string GetDefSetting(const clssGlobals_& settings, const std::u16string& name) {
    const std::u16string* value = settings.colSP ? settings.colSP->Find(name) : nullptr;
    return value ? *value : std::u16string();
}

// A setting that is found is also stored in szCaption, so a later call returns it without a
// lookup. With neither a caption nor a setting the result is empty.
std::u16string GetDialogCaption(std::u16string& szCaption, const clssGlobals_& settings) {
    if (szCaption.empty()) {
        const std::u16string setting = GetDefSetting(settings, u"Caption");
        if (!setting.empty()) szCaption = setting;
    }
    return szCaption;
}

// A text box that is not loaded has no window style to ask, so it falls through to the enabled
// state like the other kinds.
bool IsControlLocked(const Control& control) {
    if (control.Kind() == ControlKind::TextBox && control.Loaded())
        return (GetWindowLongW(control.Window(), GWL_STYLE) & ES_READONLY) != 0;
    return !control.Enabled();
}

namespace {

// The first edge word anywhere in the text, in this order.
constexpr struct {
    const char16_t* word;
    std::int16_t edge;
} kEdgeWords[] = {{u"left", kEdgeLeft}, {u"right", kEdgeRight}, {u"top", kEdgeTop}, {u"bottom", kEdgeBottom}};

std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
}

}  // namespace

std::int32_t ResolvePosition(const clssGlobals_& settings, const std::u16string& text, std::int16_t defaultEdge,
                             std::int32_t& position, std::u16string* unknownId) {
    if (text.empty()) return kPositionNone;
    if (text[0] != u'@') {
        double number = 0;
        LeadingNumber(text, number);
        // The sign is dropped and halves go to the even number: "-120" gives 120 and "2.5" gives
        // 2. The negated comparison below also refuses a value that is not a number.
        const double rounded = std::nearbyint(std::fabs(number));
        if (!(rounded <= 32767.0)) return kPositionNone;
        position = static_cast<std::int32_t>(rounded);
        return kPositionAbsolute;
    }
    const std::size_t colon = text.find(u':');
    const std::u16string key = text.substr(0, colon);
    std::int16_t edge = defaultEdge;
    double offset = 0;
    // For "@id:Right+10" the key is "@id" and the rest "Right+10"; the word sets the right edge
    // and is cut off, and "+10" gives the offset 10. For "@id:5" no word is found, so the default
    // edge stays and the offset is 5.
    if (colon != std::u16string::npos) {
        std::u16string rest = text.substr(colon + 1);
        const std::u16string lower = Lower(rest);
        for (const auto& e : kEdgeWords) {
            const std::size_t at = lower.find(e.word);
            if (at == std::u16string::npos) continue;
            edge = e.edge;
            rest.erase(0, std::char_traits<char16_t>::length(e.word));
            break;
        }
        LeadingNumber(rest, offset);
        offset = std::nearbyint(offset);
    }
    // The width edge has no word of its own and is reached only through defaultEdge. An edge or
    // offset out of range gives no position and leaves unknownId alone, so it is not reported as a
    // missing control.
    if (edge < kEdgeLeft || edge > kEdgeRight || !(std::fabs(offset) < 1e9)) return kPositionNone;
    std::u16string id;
    std::shared_ptr<clsIDInfo> info;
    if (!ControlKeyId(key, id) || !settings.gclsID || !settings.gclsID->getInfo(id, info) || !info->Ctrl()) {
        if (unknownId) *unknownId = key.size() > 1 ? key.substr(1) : key;
        return kPositionNone;
    }
    const Control& c = *info->Ctrl();
    float twips = 0;
    switch (edge) {
        case kEdgeLeft: twips = c.Left(); break;
        case kEdgeTop: twips = c.Top() - 2.0f * kTwipsPerPixel; break;
        case kEdgeWidth: twips = c.Width(); break;
        case kEdgeBottom: twips = c.Top() + c.Height(); break;
        default: twips = c.Left() + c.Width(); break;
    }
    position = TwipsToPixels(twips) + static_cast<std::int32_t>(offset);
    return kPositionRelative;
}

PositionResolver ElementPositions(const clssGlobals_& settings, const std::u16string& elementName,
                                  std::vector<std::u16string>& notes) {
    // The settings and the notes are held by reference and must outlive the returned resolver; the
    // element name is copied into it.
    return [&settings, elementName, &notes](const std::u16string& text, std::int16_t defaultEdge,
                                            std::int32_t& position) {
        std::u16string unknown;
        const std::int32_t kind = ResolvePosition(settings, text, defaultEdge, position, &unknown);
        if (kind != kPositionNone || unknown.empty()) return kind;
        const std::u16string note = u"Element \"" + elementName + u"\": position \"" + text + u"\" names \"" + unknown +
                                    u"\", which no control placed before it has; the default position is kept";
        // Once per element and id, whichever keyword and letter case named it.
        const std::u16string head = u"Element \"" + elementName + u"\": position \"";
        // A note counts as a repeat when it begins with the same element and names the same id,
        // whatever the position text between them was: "@a:Left" and "@A:Top" of one element give
        // a single note.
        const std::u16string tail = u"\" names \"" + unknown + u"\",";
        for (const std::u16string& n : notes)
            if (n.starts_with(head) && ContainsAsciiCaseless(n, tail)) return kind;
        notes.push_back(note);
        return kind;
    };
}

}  // namespace forms
