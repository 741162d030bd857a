// The chart symbol and line decoration editors run modally as the host runs
// them, and the default legend symbol editor over the symbol selector. The
// caller's objects are compared by their persisted bytes before and after.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/classes.h"
#include "platform/com/taskmem.h"
#include "platform/host/carto/ChartObjects.h"
#include "platform/host/carto/TextObjects.h"
#include "platform/pannery/pannery.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/tab.h"
#include "symbology/editors/ChartAndDecorationClasses.h"
#include "symbology/editors/ChartSymbolEditor.h"
#include "symbology/editors/LineDecorationEditor.h"
#include "symbology/module/PageClasses.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/selector/SymbolSelector.h"
#include "tests/symbology/ModalHost.h"
#include "tests/symbology/editors/DecorationFakes.h"
#include "tests/symbology/editors/TestPageBase.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CChartSymbolEditor;
using symbology::CLineDecorationEditor;
using symbology_test::FakeChart;
using symbology_test::FakeDecoratedLine;
using symbology_test::FakeDecoration;
using symbology_test::FakeElement;
using symbology_test::Persisted;

constexpr CLSID kOtherElement = {0x5E1E4002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

template <class I>
_com_ptr_t<I> Own(I* object) {
    _com_ptr_t<I> p;
    p.Attach(object);
    return p;
}

void RegisterInCategory(const CLSID& clsid, const char16_t* name, const CATID& category) {
    const std::u16string key = u"CLSID\\" + com::GuidText(clsid);
    HKEY k = nullptr;
    RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &k);
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                   static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t)));
    RegCloseKey(k);
    RegCreateKeyW(HKEY_CLASSES_ROOT, (key + u"\\Implemented Categories\\" + com::GuidText(category)).c_str(), &k);
    RegCloseKey(k);
}

std::u16string WindowText(HWND w) {
    char16_t text[256] = {};
    GetWindowTextW(w, text, 256);
    return text;
}

std::u16string TabText(HWND tabs, int index) {
    char16_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return text;
}

// A page of another module for chart symbols: it edits its object at once
// when it opens (value 7) and, told to apply, adds 100.
class ChartPage final : public symbology_test::OneKindPage {
public:
    ChartPage() : OneKindPage(u"Chart", IID_IHostChartSymbol) {}
    HRESULT Activate(HWND, LPCRECT, BOOL) override {
        if (chart_) chart_->value = 7;
        return S_OK;
    }
    HRESULT SetObjects(ULONG count, IUnknown** objects) override {
        chart_ = nullptr;
        _com_ptr_t<IHostChartSymbol> c;
        if (count > 0) objects[0]->QueryInterface(IID_IHostChartSymbol, reinterpret_cast<void**>(&c));
        chart_ = static_cast<FakeChart*>(c.GetInterfacePtr());
        held_ = c;
        return S_OK;
    }
    HRESULT Apply() override {
        if (chart_) chart_->value += 100;
        return S_OK;
    }

private:
    FakeChart* chart_ = nullptr;
    _com_ptr_t<IHostChartSymbol> held_;
};

const CLSID kChartPage = {0x5E1E4100, 0, 0, {1, 2, 3, 4, 5, 6, 7, 9}};

class Editors : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        modal = std::make_unique<symbology_test::ModalHost>();
        host = modal->window;
        ASSERT_EQ(symbology::SelvaneRegisterServer(u"C:\\Selvane.dll"), S_OK);
        symbology::SelvaneModule().Server().AddToClassTable();
        // The simple element class (in the element category) and another.
        com::UnregisterClass(CLSID_SimpleLineDecorationElement);
        ASSERT_TRUE(com::RegisterClass(CLSID_SimpleLineDecorationElement, u"", [](IUnknown** out) {
            *out = (new FakeElement(CLSID_SimpleLineDecorationElement))->Identity();
            return S_OK;
        }));
        ASSERT_TRUE(com::RegisterClass(kOtherElement, u"", [](IUnknown** out) {
            *out = (new FakeElement(kOtherElement, {0.25, 0.75}))->Identity();
            return S_OK;
        }));
        RegisterInCategory(CLSID_SimpleLineDecorationElement, u"Simple Line Decoration",
                           symbology::CATID_LineDecorationElements);
        RegisterInCategory(kOtherElement, u"Ends Decoration", symbology::CATID_LineDecorationElements);
        ASSERT_TRUE(com::RegisterClass(CLSID_HostCartographicLineSymbol, u"", [](IUnknown** out) {
            *out = (new FakeDecoratedLine(0x0000FF, 2))->Identity();
            return S_OK;
        }));
    }
    void TearDown() override {
        com::UnregisterClass(CLSID_SimpleLineDecorationElement);
        com::UnregisterClass(kOtherElement);
        com::UnregisterClass(CLSID_HostCartographicLineSymbol);
        com::UnregisterClass(kChartPage);
        modal.reset();
        symbology::SelvaneUnregisterServer();
        PageSite::TearDown();
    }

    struct Outcome {
        HRESULT hr = E_FAIL;
        VARIANT_BOOL edited = VARIANT_FALSE;
    };

    // The decoration editor opened from the host's button on *decoration,
    // previewed on `line`, the script's lines run inside its loop; `inside`
    // runs at "Advance 20" with the dialog object.
    Outcome EditDecoration(_com_ptr_t<IHostLineDecoration>& decoration, IHostLineSymbol* line,
                           const std::string& lines, std::function<void(CLineDecorationEditor&)> inside = nullptr,
                           VARIANT_BOOL showUnits = VARIANT_TRUE) {
        Outcome out;
        CLineDecorationEditor* running = nullptr;
        modal->Run(
            *session,
            [&] {
                CLineDecorationEditor editor(nullptr);
                running = &editor;
                IHostLineDecoration* raw = decoration.Detach();
                out.hr = editor.EditLineDecoration(&raw, line, host, &out.edited, showUnits);
                decoration.Attach(raw);
                running = nullptr;
            },
            lines,
            [&] {
                ASSERT_NE(running, nullptr);
                if (inside) inside(*running);
            });
        return out;
    }

    // Three elements: at the start, the middle and the end.
    static _com_ptr_t<IHostLineDecoration> ThreeElements() {
        auto decoration = Own<IHostLineDecoration>(new FakeDecoration);
        for (double at : {1.0, 0.5, 0.0})
            decoration->AddElement(Own<IHostLineDecorationElement>(
                new FakeElement(CLSID_SimpleLineDecorationElement, {at})));
        return decoration;
    }

    _com_ptr_t<IUnknown> ClassObject(const CLSID& clsid) {
        _com_ptr_t<IClassFactory> factory;
        EXPECT_EQ(symbology::SelvaneGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        _com_ptr_t<IUnknown> object;
        if (factory) factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
        return object;
    }

    std::unique_ptr<symbology_test::ModalHost> modal;
    HWND host = nullptr;
};

// Null and unclonable arguments are refused before any dialog, the edited
// flag cleared, the caller's object untouched.
TEST_F(Editors, RefusalsBeforeAnyDialog) {
    struct Plain final : com::Object<IHostChartSymbol, IHostLineDecoration> {
        HRESULT AddElement(IHostLineDecorationElement*) override { return S_OK; }
        HRESULT ClearElements() override { return S_OK; }
        HRESULT get_Element(LONG, IHostLineDecorationElement**) override { return E_INVALIDARG; }
        HRESULT get_ElementCount(LONG* n) override {
            *n = 0;
            return S_OK;
        }
    };
    auto plain = Own(new Plain);
    IHostChartSymbol* chart = nullptr;
    IHostLineDecoration* decoration = nullptr;
    IHostChartSymbol* plainChart = plain;
    IHostLineDecoration* plainDecoration = plain;
    const struct Case {
        const char* name;
        bool nullSymbol, nullEdited, object;
        HRESULT want;
    } cases[] = {
        {"null pointer", true, false, false, E_POINTER},
        {"null edited", false, true, true, E_POINTER},
        {"null object", false, false, false, E_INVALIDARG},
        {"no clone", false, false, true, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart = c.object ? plainChart : nullptr;
        decoration = c.object ? plainDecoration : nullptr;
        VARIANT_BOOL edited = VARIANT_TRUE;
        CChartSymbolEditor chartEditor(nullptr);
        EXPECT_EQ(chartEditor.EditSymbol(c.nullSymbol ? nullptr : &chart, host, c.nullEdited ? nullptr : &edited,
                                         VARIANT_TRUE),
                  c.want);
        if (!c.nullEdited) {
            EXPECT_EQ(edited, VARIANT_FALSE);
        }
        edited = VARIANT_TRUE;
        CLineDecorationEditor decorationEditor(nullptr);
        EXPECT_EQ(decorationEditor.EditLineDecoration(c.nullSymbol ? nullptr : &decoration, nullptr, host,
                                                      c.nullEdited ? nullptr : &edited, VARIANT_TRUE),
                  c.want);
        if (!c.nullEdited) {
            EXPECT_EQ(edited, VARIANT_FALSE);
        }
        EXPECT_EQ(chart, c.object ? plainChart : nullptr);
        EXPECT_EQ(decoration, c.object ? plainDecoration : nullptr);
    }
}

// Through its class the chart editor is captioned "Chart Symbol Editor"
// (or the title set), shows no Type list and the chart pages; a page's
// edits go to the copy, its apply runs only on OK, and Cancel leaves the
// caller's chart as it was.
TEST_F(Editors, ChartEditorThroughItsClass) {
    ASSERT_TRUE(com::RegisterClass(kChartPage, u"", [](IUnknown** out) {
        *out = static_cast<IPropertyPage*>(new ChartPage);
        return S_OK;
    }));
    RegisterInCategory(kChartPage, u"Chart page", symbology::CATID_SymbolPropertyPages);
    _com_ptr_t<IChartSymbolEditing> editor;
    ClassObject(CLSID_ChartSymbolEditor)->QueryInterface(IID_IChartSymbolEditing, reinterpret_cast<void**>(&editor));
    ASSERT_TRUE(editor);
    BSTR title = nullptr;
    ASSERT_EQ(editor->get_Title(&title), S_OK);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::u16string(title), u"Chart Symbol Editor");
    SysFreeString(title);

    const struct Case {
        const char* name;
        const char16_t* title;  // null: the class's own
        std::string button;
        std::string want;
    } cases[] = {
        {"cancel", nullptr, "Click 2\n", "chart 1"},
        {"ok", nullptr, "Click 1\n", "chart 107"},
        {"titled", u"Pie Charts", "Click 1\n", "chart 107"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.title) {
            BSTR t = SysAllocString(c.title);
            editor->put_Title(t);
            SysFreeString(t);
        }
        auto original = Own<IHostChartSymbol>(new FakeChart(1));
        IHostChartSymbol* chart = original;
        chart->AddRef();
        std::u16string caption, tab;
        bool typeShown = true, labelShown = true;
        HRESULT hr = E_FAIL;
        VARIANT_BOOL edited = VARIANT_FALSE;
        modal->Run(
            *session, [&] { hr = editor->EditSymbol(&chart, host, &edited); }, "Advance 20\n" + c.button,
            [&] {
                HWND tabs = session->WindowById(CChartSymbolEditor::kTabs);
                ASSERT_NE(tabs, nullptr);
                caption = WindowText(GetParent(tabs));
                tab = TabText(tabs, 0);
                typeShown = IsWindowVisible(session->WindowById(CChartSymbolEditor::kType));
                labelShown = IsWindowVisible(session->WindowById(CChartSymbolEditor::kTypeLabel));
            });
        auto result = Own(chart);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(caption, c.title ? c.title : u"Chart Symbol Editor");
        EXPECT_EQ(tab, u"Chart");
        EXPECT_FALSE(typeShown);
        EXPECT_FALSE(labelShown);
        EXPECT_EQ(Persisted(original), "chart 1");
        EXPECT_EQ(Persisted(result), c.want);
        EXPECT_EQ(edited, c.want == "chart 1" ? VARIANT_FALSE : VARIANT_TRUE);
        EXPECT_EQ(result.GetInterfacePtr() == original.GetInterfacePtr(), c.want == "chart 1");
    }
}

// A decoration without elements comes back after OK with one default
// element; Cancel leaves the caller's pointer and decoration; the element
// shown is on the "Line Decoration" page and its class selected in Type.
TEST_F(Editors, EmptyDecorationComesBackWithOneDefaultElement) {
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        auto original = Own<IHostLineDecoration>(new FakeDecoration);
        _com_ptr_t<IHostLineDecoration> decoration = original;
        std::u16string tab, type;
        int rows = -1;
        const Outcome out = EditDecoration(decoration, nullptr, std::string("Advance 20\n") + (ok ? "Click 1\n" : "Click 2\n"),
                                           [&](CLineDecorationEditor&) {
                                               tab = TabText(session->WindowById(CLineDecorationEditor::kTabs), 0);
                                               type = WindowText(session->WindowById(CLineDecorationEditor::kType));
                                               rows = static_cast<int>(SendMessageW(
                                                   session->WindowById(CLineDecorationEditor::kElements), LB_GETCOUNT, 0, 0));
                                           });
        EXPECT_EQ(out.hr, S_OK);
        EXPECT_EQ(tab, u"Line Decoration");
        EXPECT_EQ(type, u"Simple Line Decoration");
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(Persisted(original), "decoration:");
        if (ok) {
            EXPECT_EQ(out.edited, VARIANT_TRUE);
            EXPECT_NE(decoration.GetInterfacePtr(), original.GetInterfacePtr());
            EXPECT_EQ(Persisted(decoration), "decoration: element 243 at 1.00;");
        } else {
            EXPECT_EQ(out.edited, VARIANT_FALSE);
            EXPECT_EQ(decoration.GetInterfacePtr(), original.GetInterfacePtr());
        }
    }
}

// The preview line: a clone of the caller's line when it carries a
// decoration, else a new cartographic line; either holds the working
// decoration itself, and the caller's line is never given it.
TEST_F(Editors, PreviewLineCarriesTheWorkingDecoration) {
    auto green = Own(new FakeDecoratedLine(0x00FF00, 3));
    _com_ptr_t<IHostLineSymbol> plainLine;
    {
        _com_ptr_t<IHostSymbol> s = hostcarto::NewSymbolObject(hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine));
        s->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&plainLine));
    }
    ASSERT_TRUE(plainLine);
    const struct Case {
        const char* name;
        IHostLineSymbol* line;
        LONG rgb;
    } cases[] = {
        {"the caller's line, cloned", green, 0x00FF00},
        {"none: a new cartographic line", nullptr, 0x0000FF},
        {"one without a decoration: a new cartographic line", plainLine, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _com_ptr_t<IHostLineDecoration> decoration = ThreeElements();
        LONG rgb = -1;
        bool holdsWorking = false, sameAsCaller = true;
        EditDecoration(decoration, c.line, "Advance 20\nClick 2\n", [&](CLineDecorationEditor& editor) {
            ASSERT_NE(editor.PreviewLine(), nullptr);
            auto* preview = static_cast<FakeDecoratedLine*>(editor.PreviewLine());
            rgb = preview->Rgb();
            sameAsCaller = editor.PreviewLine() == c.line;
            _com_ptr_t<IHostLineDecoration> held;
            preview->get_LineDecoration(&held);
            holdsWorking = held.GetInterfacePtr() == editor.WorkingDecoration();
            EXPECT_EQ(preview->decorationWrites, 1);
        });
        EXPECT_EQ(rgb, c.rgb);
        EXPECT_FALSE(sameAsCaller);
        EXPECT_TRUE(holdsWorking);
    }
    EXPECT_EQ(green->decorationWrites, 0);
}

// The element commands on three elements (at 0, 0.5 and 1), the result read
// after OK; the caller's decoration never changes.
TEST_F(Editors, ElementCommands) {
    const struct Case {
        const char* name;
        std::string lines;
        std::string want;
    } cases[] = {
        {"up", "Select 2784 2\nClick 2786\n", "0.00 1.00 0.50"},
        {"up on the first row", "Select 2784 0\nClick 2786\n", "0.00 0.50 1.00"},
        {"down", "Select 2784 0\nClick 2785\n", "0.50 0.00 1.00"},
        {"down on the last row", "Select 2784 2\nClick 2785\n", "0.00 0.50 1.00"},
        {"delete to one and once more", "Click 2787\nClick 2787\nClick 2787\nClick 2787\n", "1.00"},
        {"delete the middle", "Select 2784 1\nClick 2787\n", "0.00 1.00"},
        {"copy, paste twice", "Select 2784 2\nClick 2792\nSelect 2784 1\nClick 2791\nClick 2791\n",
         "0.00 1.00 1.00 0.50 1.00"},
        {"paste without a copy", "Select 2784 1\nClick 2791\n", "0.00 0.50 1.00"},
        {"add of the shown type", "Select 2784 2\nClick 2788\n", "1.00 0.00 0.50 1.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _com_ptr_t<IHostLineDecoration> original = ThreeElements();
        _com_ptr_t<IHostLineDecoration> decoration = original;
        const Outcome out = EditDecoration(decoration, nullptr, c.lines + "Click 1\n");
        EXPECT_EQ(out.edited, VARIANT_TRUE);
        std::string got = Persisted(decoration), positions;
        for (std::size_t at = got.find(" at "); at != std::string::npos; at = got.find(" at ", at + 1))
            positions += (positions.empty() ? "" : " ") + got.substr(at + 4, 4);
        EXPECT_EQ(positions, c.want) << got;
        EXPECT_EQ(Persisted(original),
                  "decoration: element 243 at 0.00; element 243 at 0.50; element 243 at 1.00;");
    }
}

// The scenario of a user working a decoration: the middle element retyped
// to the other class, the first copied and pasted at the last row, the
// zig-zag preview, OK; the dump and the returned decoration against the
// golden.
TEST_F(Editors, DecorationScenario) {
    _com_ptr_t<IHostLineDecoration> decoration = ThreeElements();
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/symbology/editors/decoration_elements";
    std::ifstream in(base + ".uis");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(script.empty());
    bool straight = true;
    const Outcome out =
        EditDecoration(decoration, nullptr, script, [&](CLineDecorationEditor& e) { straight = e.Straight(); });
    EXPECT_EQ(out.edited, VARIANT_TRUE);
    EXPECT_FALSE(straight);
    session->Note("returned " + Persisted(decoration));
    // Independent of the golden: row 1 retyped to the other class (0.25,
    // 0.75); a copy of row 0 pasted at row 2.
    EXPECT_EQ(Persisted(decoration),
              "decoration: element 243 at 0.00; element 2 at 0.25 0.75; element 243 at 0.00; element 243 at 1.00;");
    symbology_test::ExpectOutputAsGolden(*session, base);
}

// The host's bar chart in the chart editor through its class, on the
// library's Bar Chart page: leader lines turned on and OK give the chart a
// callout; turned off and Cancel keep it; turned off and OK remove it.
// Each returned chart's persisted stream is noted; the dump and the notes
// against the golden.
TEST_F(Editors, ChartLeaderLinesScenario) {
    hostcarto::RegisterTextClasses();
    _com_ptr_t<IChartSymbolEditing> editor;
    ClassObject(CLSID_ChartSymbolEditor)->QueryInterface(IID_IChartSymbolEditing, reinterpret_cast<void**>(&editor));
    ASSERT_TRUE(editor);
    _com_ptr_t<IHostBarChartSymbol> bar = hostcarto::NewBarChartSymbol();
    bar->put_Width(8);
    hostcarto::Ref<hostcarto::ISymbol> axes = hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine);
    axes->SetSize(1);
    _com_ptr_t<IHostLineSymbol> axesLine;
    hostcarto::NewSymbolObject(axes)->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&axesLine));
    bar->put_Axes(axesLine);
    _com_ptr_t<IHostChartSymbol> chart;
    bar->QueryInterface(IID_IHostChartSymbol, reinterpret_cast<void**>(&chart));
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/symbology/editors/chart_leader_lines";
    std::ifstream in(base + ".uis");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(script.empty());
    std::vector<std::string> streams;
    std::vector<bool> callouts;
    modal->Run(*session, [&] {
        IHostChartSymbol* raw = chart.Detach();
        VARIANT_BOOL edited = VARIANT_FALSE;
        EXPECT_EQ(editor->EditSymbol(&raw, host, &edited), S_OK);
        chart.Attach(raw);
        streams.push_back(Persisted(chart));
        _com_ptr_t<IHostChartCalloutHolder> holder;
        chart->QueryInterface(IID_IHostChartCalloutHolder, reinterpret_cast<void**>(&holder));
        _com_ptr_t<IUnknown> callout;
        if (holder) holder->get_Callout(&callout);
        callouts.push_back(callout != nullptr);
        session->Note((edited == VARIANT_TRUE ? "edited, stream " : "not edited, stream ") +
                      symbology_test::HexOf(streams.back()));
    }, script);
    hostcarto::UnregisterTextClasses();
    ASSERT_EQ(streams.size(), 3u);
    // Independent of the golden: on, kept on by Cancel, then off; the last
    // stream is the first without its callout's flag and class.
    EXPECT_EQ(callouts, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(streams[1], streams[0]);
    EXPECT_EQ(streams[2], streams[0].substr(0, streams[0].size() - 17) + std::string(1, '\0'));
    symbology_test::ExpectOutputAsGolden(*session, base);
}

// The Units combo: shown, it starts at the profile's unit and writes the
// chosen one back; hidden, it leaves the user's unit in the profile.
TEST_F(Editors, UnitsProfileOnlyWhenShown) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        KfWriteProfileInt(CLineDecorationEditor::kProfileSection, u"Units", 7);
        _com_ptr_t<IHostLineDecoration> decoration = ThreeElements();
        LONG unit = 0;
        bool visible = !shown;
        EditDecoration(
            decoration, nullptr, "Advance 20\nClick 1\n",
            [&](CLineDecorationEditor& e) {
                unit = e.Units();
                visible = IsWindowVisible(session->WindowById(CLineDecorationEditor::kUnits));
            },
            shown ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(unit, shown ? 7 : 2);
        EXPECT_EQ(visible, shown);
        EXPECT_EQ(KfGetProfileInt(CLineDecorationEditor::kProfileSection, u"Units", 0), 7u);
    }
}

// The editor over three elements in the zig-zag preview at 200%, as
// reviewed.
TEST_F(Editors, DecorationEditorRenders) {
    _com_ptr_t<IHostLineDecoration> decoration = ThreeElements();
    auto red = Own(new FakeDecoratedLine(0x0000C0, 1.5));
    EditDecoration(decoration, red, "Click 2756\nClick 2752\nAdvance 20\nClick 2\n", [&](CLineDecorationEditor&) {
        ExpectLooksAsReviewed(GetParent(session->WindowById(CLineDecorationEditor::kTabs)), "line_decoration_editor");
    });
}

// The default legend symbol editor: any object can be edited; the pick of
// the selector replaces the caller's symbol on OK only, and a symbol the
// selector cannot take leaves everything without a dialog.
TEST_F(Editors, LegendSymbolEditorThroughTheSelector) {
    _com_ptr_t<ILegendSymbolEditing> legend;
    ClassObject(CLSID_DefaultLegendSymbolEditor)
        ->QueryInterface(IID_ILegendSymbolEditing, reinterpret_cast<void**>(&legend));
    ASSERT_TRUE(legend);
    VARIANT_BOOL can = VARIANT_TRUE;
    EXPECT_EQ(legend->CanEditLegendSymbol(nullptr, &can), E_POINTER);
    EXPECT_EQ(can, VARIANT_FALSE);
    auto chart = Own<IHostChartSymbol>(new FakeChart);
    EXPECT_EQ(legend->CanEditLegendSymbol(chart, nullptr), E_POINTER);
    for (IUnknown* any : {static_cast<IUnknown*>(chart.GetInterfacePtr()), static_cast<IUnknown*>(legend.GetInterfacePtr())}) {
        can = VARIANT_FALSE;
        EXPECT_EQ(legend->CanEditLegendSymbol(any, &can), S_OK);
        EXPECT_EQ(can, VARIANT_TRUE);
    }

    VARIANT_BOOL edited = VARIANT_TRUE;
    IHostSymbol* none = nullptr;
    EXPECT_EQ(legend->EditLegendSymbol(nullptr, host, &edited), E_POINTER);
    EXPECT_EQ(legend->EditLegendSymbol(&none, host, nullptr), E_POINTER);
    EXPECT_EQ(legend->EditLegendSymbol(&none, host, &edited), S_OK);  // nothing for the selector
    EXPECT_EQ(edited, VARIANT_FALSE);
    EXPECT_EQ(none, nullptr);

    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        hostcarto::Ref<hostcarto::ISymbol> marker = hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleMarker);
        marker->SetSize(11);
        _com_ptr_t<IHostSymbol> original = hostcarto::NewSymbolObject(marker);
        IHostSymbol* symbol = original;
        symbol->AddRef();
        HRESULT hr = E_FAIL;
        edited = VARIANT_FALSE;
        modal->Run(
            *session, [&] { hr = legend->EditLegendSymbol(&symbol, host, &edited); },
            ok ? "Click 1\n" : "Click 2\n");
        auto result = Own(symbol);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(edited, ok ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(result.GetInterfacePtr() == original.GetInterfacePtr(), !ok);
        EXPECT_EQ(hostcarto::SymbolOfObject(result)->GetSize(), 11);
        EXPECT_EQ(hostcarto::SymbolOfObject(original), marker);
    }
}


// A selector of another module: it takes the symbol or not, answers the
// pick as told and cannot hand a symbol back.
struct FakeSelector final : com::Object<ISymbolSelection> {
    static inline bool accepts = true;
    static inline int selects = 0;
    HRESULT AddSymbol(IUnknown*, VARIANT_BOOL* added) override {
        *added = accepts ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetSymbol(LONG, IHostSymbol** symbol) override {
        *symbol = nullptr;
        return E_FAIL;
    }
    HRESULT SelectSymbol(HWND, VARIANT_BOOL* chosen) override {
        ++selects;
        *chosen = VARIANT_TRUE;
        return S_OK;
    }
};

// A selector that refuses the symbol is never run; one that reports a pick
// it cannot hand back leaves the caller's symbol and reports no edit.
TEST_F(Editors, LegendSymbolEditorKeepsTheSymbolWithoutAPick) {
    com::UnregisterClass(CLSID_SymbolSelector);
    ASSERT_TRUE(com::RegisterClass(CLSID_SymbolSelector, u"", [](IUnknown** out) {
        *out = (new FakeSelector)->Identity();
        return S_OK;
    }));
    selectorUsed = true;  // the fixture takes the class away again
    _com_ptr_t<ILegendSymbolEditing> legend;
    ClassObject(CLSID_DefaultLegendSymbolEditor)
        ->QueryInterface(IID_ILegendSymbolEditing, reinterpret_cast<void**>(&legend));
    ASSERT_TRUE(legend);
    for (const bool accepts : {false, true}) {
        SCOPED_TRACE(accepts ? "accepted, nothing handed back" : "refused");
        FakeSelector::accepts = accepts;
        FakeSelector::selects = 0;
        _com_ptr_t<IHostSymbol> original =
            hostcarto::NewSymbolObject(hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine));
        IHostSymbol* symbol = original;
        VARIANT_BOOL edited = VARIANT_TRUE;
        EXPECT_EQ(legend->EditLegendSymbol(&symbol, host, &edited), S_OK);
        EXPECT_EQ(edited, VARIANT_FALSE);
        EXPECT_EQ(symbol, original.GetInterfacePtr());
        EXPECT_EQ(FakeSelector::selects, accepts ? 1 : 0);
    }
}

// Zoom steps of the frame: 2752 in, 2753 out, 2754 back to 100%, each
// bounded; the preview's resolution follows the factor.
TEST_F(Editors, ZoomSteps) {
    const struct Case {
        const char* name;
        std::string lines;
        int index;
    } cases[] = {
        {"at start", "", 2},
        {"in past 400%", "Click 2752\nClick 2752\nClick 2752\n", 0},
        {"out past 50%", "Click 2753\nClick 2753\nClick 2753\n", 4},
        {"out then 100%", "Click 2753\nClick 2754\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _com_ptr_t<IHostLineDecoration> decoration = ThreeElements();
        int index = -1;
        double resolution = 0;
        EditDecoration(decoration, nullptr, c.lines + "Advance 20\nClick 2\n", [&](CLineDecorationEditor& e) {
            index = e.ZoomIndex();
            resolution = e.PreviewResolution();
        });
        EXPECT_EQ(index, c.index);
        EXPECT_DOUBLE_EQ(resolution, 96.0 * CLineDecorationEditor::kZoomFactors[c.index]);
    }
}


// The decoration editor's class: no title to begin with (the dialog keeps
// its own caption), a title set becomes the caption, the show-units flag
// reaches the dialog, settings persist across calls and the dialog's
// result is the call's.
TEST_F(Editors, DecorationEditorThroughItsClass) {
    _com_ptr_t<ILineDecorationEditing> editor;
    ClassObject(CLSID_LineDecorationEditor)
        ->QueryInterface(IID_ILineDecorationEditing, reinterpret_cast<void**>(&editor));
    ASSERT_TRUE(editor);
    BSTR title = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(editor->get_Title(&title), S_OK);
    EXPECT_EQ(title, nullptr);
    EXPECT_EQ(editor->get_Title(nullptr), E_POINTER);
    VARIANT_BOOL show = VARIANT_FALSE;
    EXPECT_EQ(editor->get_ShowUnits(&show), S_OK);
    EXPECT_EQ(show, VARIANT_TRUE);
    EXPECT_EQ(editor->get_ShowUnits(nullptr), E_POINTER);
    VARIANT_BOOL edited = VARIANT_TRUE;
    EXPECT_EQ(editor->EditLineDecoration(nullptr, nullptr, host, &edited), E_POINTER);
    EXPECT_EQ(edited, VARIANT_FALSE);

    const struct Case {
        const char* name;
        const char16_t* title;  // null: left as it is
        VARIANT_BOOL showUnits;
        std::string button;
        const char16_t* caption;
        bool unitsShown;
    } cases[] = {
        {"own caption, cancel", nullptr, VARIANT_TRUE, "Click 2\n", u"Line Decoration Editor", true},
        {"titled, units hidden, OK", u"Arrows", VARIANT_FALSE, "Click 1\n", u"Arrows", false},
        {"settings kept, OK", nullptr, VARIANT_FALSE, "Click 1\n", u"Arrows", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.title) {
            BSTR t = SysAllocString(c.title);
            editor->put_Title(t);
            SysFreeString(t);
        }
        if (c.showUnits == VARIANT_FALSE) editor->put_ShowUnits(VARIANT_FALSE);
        _com_ptr_t<IHostLineDecoration> original = ThreeElements();
        IHostLineDecoration* decoration = original;
        decoration->AddRef();
        std::u16string caption;
        bool unitsShown = !c.unitsShown;
        HRESULT hr = E_FAIL;
        edited = VARIANT_FALSE;
        modal->Run(
            *session, [&] { hr = editor->EditLineDecoration(&decoration, nullptr, host, &edited); },
            "Advance 20\n" + c.button, [&] {
                HWND tabs = session->WindowById(CLineDecorationEditor::kTabs);
                ASSERT_NE(tabs, nullptr);
                caption = WindowText(GetParent(tabs));
                unitsShown = IsWindowVisible(session->WindowById(CLineDecorationEditor::kUnits));
            });
        auto result = Own(decoration);
        const bool ok = c.button == "Click 1\n";
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(unitsShown, c.unitsShown);
        EXPECT_EQ(edited, ok ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(result.GetInterfacePtr() == original.GetInterfacePtr(), !ok);
        EXPECT_EQ(Persisted(result), Persisted(original));
    }
}

}  // namespace
