// The dialog layout over a form definition: the bytes as a definition, its
// header, command bar and tab pages read, every element placed by its
// display keywords within the control budget, and the frame sized; then
// the same definition built into a dialog over a fixed attribute
// definition and input (pages on the tab strip, repeated groups, attribute
// controls), shown headless, every tab chosen and the frame drawn. A
// refusal is a status; nothing may crash, hang or pass the budget.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/engine/Dialog.h"
#include "forms/engine/DialogLayout.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "fuzz/FuzzTarget.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"

namespace {

// The budget is kept small so that the fuzzer reaches it.
constexpr std::int32_t kBudget = 64;

// Display keywords are attributes of the parent, named after the child: for a child a and the
// keyword _TYPE_ this reads a_TYPE_ from the node passed in.
std::u16string Keyword(IXMLDOMNode* node, const std::u16string& name, const char16_t* keyword) {
    std::u16string value;
    forms::dom::AttributeOf(node, name + keyword, value);
    return value;
}

// Runs the layout steps without any window: header, command bar and tab pages, then each element's
// placement, then the frame computed from the totals. Anything outside the promised ranges aborts.
void Layout(IXMLDOMDocument* doc) {
    std::vector<std::u16string> notes;
    std::vector<_com_ptr_t<IXMLDOMNode>> header;
    forms::dom::Select(doc, u"//xfd_header", header);
    // Only the first header counts. Without one h is null, and the readers below must still give
    // usable defaults.
    IXMLDOMNode* h = header.empty() ? nullptr : header.front().GetInterfacePtr();
    std::vector<_com_ptr_t<IXMLDOMNode>> bar;
    if (h) forms::dom::Select(h, u"cmdBar", bar);
    forms::CommandBarPlan plan = forms::ReadCommandBar(bar.empty() ? nullptr : bar.front().GetInterfacePtr(), notes);
    // Holds without a command bar too: there must be at least one button, of at least the minimum
    // width.
    if (plan.width < forms::kMinPixelSize || plan.buttons.empty()) std::abort();
    forms::HeaderValues values = forms::ReadHeader(h, u"", -1, -1, notes);
    forms::TabPages pages = forms::ReadTabPages(doc);
    // A definition without tab pages still has to yield one page, and each page needs its heading.
    if (pages.tabCount < 1 || pages.tabCount > forms::kMaxTabPages ||
        pages.headings.size() != static_cast<std::size_t>(pages.tabCount))
        std::abort();

    std::vector<_com_ptr_t<IXMLDOMNode>> elements;
    forms::dom::Select(doc, u"//*", elements);
    forms::clssGlobals_ settings;
    forms::ControlBudget budget(kBudget);
    forms::LayoutCursor cursor;
    std::int32_t maxTop = 0;
    for (const auto& e : elements) {
        _com_ptr_t<IXMLDOMNode> owner = forms::dom::ParentOf(e.GetInterfacePtr());
        IXMLDOMNode* parent = owner.GetInterfacePtr();
        // Skips the root, whose parent is the document and so has no attributes to carry keywords.
        if (!parent || forms::dom::TypeOf(parent) != NODE_ELEMENT) continue;
        std::u16string name = forms::dom::NameOf(e.GetInterfacePtr());
        // Running out of budget is a normal end of the loop, but it must come with its own status.
        if (!budget.Take(settings, static_cast<std::int32_t>(elements.size()))) {
            if (settings.gnStatusCode != forms::kStatusTooManyControls) std::abort();
            break;
        }
        forms::ElementKind kind = forms::KindOfTypeWord(Keyword(parent, name, u"_TYPE_"));
        forms::DisplayKeywords k;
        const char16_t* keys[] = {u"_ALIGN_", u"_LEFT_", u"_TOP_", u"_WIDTH_", u"_HEIGHT_"};
        // Runs parallel to keys: entry i receives the text of keyword i.
        std::u16string* texts[] = {&k.align, &k.left, &k.top, &k.width, &k.height};
        for (int i = 0; i < 5; ++i) {
            std::u16string value;
            if (forms::dom::AttributeOf(parent, name + keys[i], value)) {
                *texts[i] = value;
                // Bit i records that keyword i was present, even with an empty text. For example,
                // a_LEFT_ fills k.left and sets bit 1, value 2.
                k.flags |= 1 << i;
            }
        }
        forms::PlacementInput in;
        in.kind = kind.kind;
        // Sizes are made up from the name, so no font is measured: a name of three letters gives
        // 15 * 3 * 6 = 270.
        in.label.width = 15 * static_cast<std::int32_t>(name.size()) * 6;
        in.label.height = 15 * 13;
        in.controlHeight = 15 * 21;
        // True for names of 3, 6 or 9 letters, so that the input itself can choose both layouts.
        in.hasSide = name.size() % 3 == 0;
        in.sideWidth = 15 * 20;
        forms::PlaceElementControls(k, in, cursor);
        // The cursor runs on from element to element and holds just the latest position, so the
        // furthest one is kept apart for the frame.
        maxTop = std::max<std::int32_t>(maxTop, cursor.nTopPos);
    }
    if (budget.Count() > kBudget) std::abort();

    forms::FrameInputs frame;
    frame.hasHeader = h != nullptr;
    frame.dialogWidth = values.width;
    frame.dialogHeight = values.height;
    frame.maxTop = maxTop;
    frame.nTopPos = cursor.nTopPos;
    frame.nMaxRight = cursor.nMaxRight;
    frame.tabCount = pages.tabCount;
    // Gives -3 to 13, so zero and negative heights are tried too; 20 elements give 3 - 3 = 0.
    frame.lineHeight = static_cast<std::int32_t>(elements.size() % 17) - 3;
    frame.buttonCount = static_cast<std::int32_t>(plan.buttons.size());
    frame.buttonWidth = plan.width;
    frame.embedded = elements.size() % 2 == 1;
    forms::FrameGeometry g = forms::ComputeFrameGeometry(frame, notes);
    if (g.scrollLargeChange < 1 || g.buttons.size() != plan.buttons.size()) std::abort();
}

// Its element names are the ones a fuzzed form has to use to meet typed attributes and the
// repeated group g, keyed by k.
constexpr char16_t kDefinition[] =
    u"<order a_TYPE_='BOOL' d_TYPE_='DATE' f_TYPE_='FLOAT' m_TYPE_='MEMO'><t/><a/><d/><f u=''/><m/>"
    u"<g g_KEY_='k' g_GROUP_='1'><k/><v/></g></order>";
// Two g entries share the key 2, so the dialog also has to cope with a duplicate key.
constexpr char16_t kInput[] =
    u"<order><t>x</t><a>TRUE</a><d>20270115</d><f u='kg'>1.5</f><m>line</m>"
    u"<g><k>1</k><v>a</v></g><g><k>2</k><v>b</v></g><g><k>2</k><v>c</v></g></order>";

// Builds the dialog over the fixed definition and input, with only the form taken from the fuzzed
// bytes. Both sets of models must exist before the dialog is shown.
void Show(IXMLDOMDocument* doc) {
    forms::clssGlobals_ g;
    g.colSP = std::make_shared<forms::TextCollection>();
    g.colGrps_xad = std::make_shared<forms::clsGrpNames>();
    g.xad_ = forms::dom::NewDocument();
    g.xml = forms::dom::NewDocument();
    if (!forms::dom::LoadText(g.xad_, kDefinition) || !forms::dom::LoadText(g.xml, kInput)) std::abort();
    forms::InstanceCollection models;
    forms::InstanceBuilder builder(g, doc);
    builder.BuildInstances(u"/*", models, g.xad_, *g.colGrps_xad, forms::kModeAttributeDefinition);
    if (!builder.BuildInputInstances(u"/*")) std::abort();
    // Failures reported during the session are swallowed here; the reporter is reset at the end,
    // after the session has gone.
    ui::test::SetFailureReporter([](const std::string&) {});
    {
        ui::test::Session session;
        {
            forms::DialogOptions options;
            options.saveOnOK = false;
            options.controlLimit = kBudget;
            // The dialog gets a pointer, so models is declared outside the block and outlives it.
            options.definition = &models;
            forms::FormDialog dialog(g, options);
            dialog.Show(doc, false);
            if (g.gnStatusCode == 0) {
                session.RunUntilIdle();
                // With a budget of 64 the limit below is 4 * 64 + 32 = 288 controls.
                std::size_t controls = dialog.Content().Window().Controls().size();
                // The budget counts value controls; labels, member 0 of each
                // array and the container come on top.
                if (controls > 4 * kBudget + 32) std::abort();
                // Tabs are numbered from 1.
                for (std::int32_t t = 1; t <= dialog.Tabs().Count(); ++t) dialog.Tabs().Select(t);
                HBITMAP pixels = ui::Render(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(dialog.Frame().hWnd())));
                if (pixels) DeleteObject(pixels);
            } else if (g.gxfdVisible) {
                std::abort();  // a refused build left the dialog up
            }
        }
        // The dialog is destroyed by now but the session is still alive, so work left over from
        // closing it runs here.
        session.RunUntilIdle();
    }
    ui::test::SetFailureReporter(nullptr);
}

}  // namespace

QUILLON_FUZZ_TARGET(forms_layout) {
    const std::u16string text = win32::Utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    auto doc = forms::dom::NewDocument();
    if (!doc || !forms::dom::LoadText(doc, text)) return 0;
    Layout(doc.GetInterfacePtr());
    // Saved and put back around Show, so the test font does not stay set for whatever runs next in
    // the process.
    const gdi::FontMode font = gdi::GetFontMode();
    gdi::SetFontMode(gdi::FontMode::Test);
    Show(doc.GetInterfacePtr());
    gdi::SetFontMode(font);
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_layout) {
    // Extreme header sizes, a zero button width, and tab indexes that are no number or far too
    // high.
    w.PutText("forms_layout",
              "<f><xfd_header WIDTH='99999' HEIGHT='-3' CAPTION='c'><cmdBar width='0'><BUTTON command='SAVE'/>"
              "</cmdBar></xfd_header><__TAB__ index='abc' heading='h'><a/><b/></__TAB__>"
              "<__TAB__ index='900'><c/></__TAB__></f>");
    // Has no header, so the null paths run, together with a negative width and a height in
    // exponent form.
    w.PutText("forms_layout",
              "<r a_TYPE_='bool' a_LEFT_='200' b_TYPE_='memo' b_WIDTH_='-120' b_ALIGN_='BOTTOM' c_HEIGHT_='1e9'>"
              "<a/><b/><c/></r>");
    // Uses the element names of the fixed definition. Two pages carry index 3 and none has 2,
    // which tries both a repeated index and a gap.
    w.PutText("forms_layout",
              "<order><xfd_header CAPTION='c'/><__TAB__ index='1' heading='A'><__HEADING__>h</__HEADING__><t/><a/>"
              "</__TAB__><__TAB__ index='3' heading='C'><g><k/><v/></g><f u='' u_VISIBLE_='no'/></__TAB__>"
              "<__TAB__ index='3' heading='C'><d/><m/></__TAB__></order>");
}
