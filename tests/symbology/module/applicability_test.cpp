// Which pages apply to the objects the host holds: every page against every
// symbol kind of the host, against objects of every tested interface, and
// the protocol of the objects argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/host/carto/SymbolObjects.h"
#include "symbology/module/Applicability.h"
#include "symbology/module/PageClasses.h"
#include "tests/symbology/module/CountedFake.h"

namespace {

using symbology::PageClass;
using Names = std::set<std::string>;

std::string Utf8(const char16_t* s) {
    std::string out;
    for (; *s; ++s) out += static_cast<char>(*s);
    return out;
}

// An object answering the given interfaces.
using symbology_test::gAlive;
class Fake final : public symbology_test::CountedFake<IUnknown> {
public:
    using CountedFake::CountedFake;
};

// An object enumeration over objects: Next answers S_OK with each, then
// S_FALSE and null.
class Enumeration final : public com::Object<IHostObjectEnumeration> {
public:
    explicit Enumeration(std::vector<IUnknown*> items) : items_(std::move(items)) {
        for (IUnknown* i : items_) i->AddRef();
    }
    HRESULT Next(IUnknown** object) override {
        ++nexts;
        if (at_ >= items_.size()) {
            *object = nullptr;
            return S_FALSE;
        }
        *object = items_[at_++];
        (*object)->AddRef();
        return S_OK;
    }
    HRESULT Reset() override {
        ++resets;
        at_ = 0;
        return S_OK;
    }
    int nexts = 0;
    int resets = 0;

private:
    ~Enumeration() override {
        for (IUnknown* i : items_) i->Release();
    }
    std::vector<IUnknown*> items_;
    std::size_t at_ = 0;
};

// A VT_ARRAY | VT_UNKNOWN variant holding the objects (nulls kept).
struct ObjectArray {
    explicit ObjectArray(const std::vector<IUnknown*>& objects) {
        VariantInit(&v);
        v.vt = VT_ARRAY | VT_UNKNOWN;
        v.parray = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(objects.size()));
        for (LONG i = 0; i < static_cast<LONG>(objects.size()); ++i)
            if (objects[i]) {
                EXPECT_EQ(SafeArrayPutElement(v.parray, &i, objects[i]), S_OK);
            }
    }
    ~ObjectArray() { VariantClear(&v); }
    VARIANT v;
};

// The pages whose test the objects pass.
Names ApplyingPages(const std::vector<IUnknown*>& objects) {
    const ObjectArray array(objects);
    Names names;
    for (const PageClass& page : symbology::PageClasses()) {
        VARIANT_BOOL applies = 7;
        EXPECT_EQ(symbology::Applies(page, array.v, &applies), S_OK) << Utf8(page.name);
        EXPECT_TRUE(applies == VARIANT_TRUE || applies == VARIANT_FALSE) << Utf8(page.name);
        if (applies == VARIANT_TRUE) names.insert(Utf8(page.name));
    }
    return names;
}

IID Iid(const char16_t* text) {
    IID iid{};
    EXPECT_EQ(IIDFromString(text, &iid), S_OK);
    return iid;
}

// Every page against an object of each interface the pages test, typed
// here from the host's published identifiers.
TEST(Applicability, EveryPageAgainstEveryTestedInterface) {
    const struct {
        const char16_t* iid;
        Names pages;
    } cases[] = {
        {u"{A9360291-5828-11D0-98BF-00805F7CED21}", {"SimpleLinePropertyPage"}},
        {u"{A9360292-5828-11D0-98BF-00805F7CED21}", {"SimpleFillPropertyPage"}},
        {u"{7914E5EF-C892-11D0-8BB6-080009EE4E41}", {"LineFillPropertyPage"}},
        {u"{7914E5F1-C892-11D0-8BB6-080009EE4E41}", {"MarkerFillPropertyPage"}},
        {u"{7914E5F3-C892-11D0-8BB6-080009EE4E41}", {"FillPropertiesPropertyPage"}},
        {u"{7914E5F2-C892-11D0-8BB6-080009EE4E41}", {"GradientFillPropertyPage"}},
        {u"{D842B081-330C-11D2-9168-0000F87808EE}", {"PictureFillPropertyPage"}},
        {u"{A9360290-5828-11D0-98BF-00805F7CED21}", {"SimpleMarkerPropertyPage"}},
        {u"{7914E5E7-C892-11D0-8BB6-080009EE4E41}", {"CharacterMarkerPropertyPage"}},
        {u"{A80B5E8C-7F9C-11D0-9410-080009EEBECB}", {"SimpleTextPropertyPage"}},
        {u"{7914E5E9-C892-11D0-8BB6-080009EE4E41}", {"PictureMarkerPropertyPage"}},
        {u"{88539430-E06E-11D1-B277-0000F878229E}", {"ArrowMarkerPropertyPage"}},
        {u"{B65A3E72-2993-11D1-9A43-0080C7EC5C96}", {"FormattedTextPropertyPage", "AdvancedTextPropertyPage"}},
        {u"{B04BC359-C36E-11D0-BFA1-0080C7E24280}", {"CartographicLinePropertyPage"}},
        {u"{B04BC35A-C36E-11D0-BFA1-0080C7E24280}", {"HashLinePropertyPage"}},
        {u"{B04BC35B-C36E-11D0-BFA1-0080C7E24280}", {"MarkerLinePropertyPage"}},
        {u"{22C8C5A0-84FC-11D4-834D-0080C79F0371}", {"PictureLinePropertyPage"}},
        {u"{7914E5F4-C892-11D0-8BB6-080009EE4E41}", {"TemplatePropertyPage"}},
        // A line with line properties and no template: the template page too.
        {u"{B04BC357-C36E-11D0-BFA1-0080C7E24280}", {"TemplatePropertyPage", "LinePropertiesPropertyPage"}},
        {u"{533D88F2-0A1A-11D2-B27F-0000F878229E}", {"SimpleLineDecorationElementPropertyPage"}},
        {u"{C8D09ED0-4FBB-11D1-9A72-0080C7EC5C96}", {"BalloonCalloutPropertyPage"}},
        {u"{C8D09ED1-4FBB-11D1-9A72-0080C7EC5C96}", {"LineCalloutPropertyPage"}},
        {u"{AD134202-770B-47AB-80BD-E3457C5E3168}", {"SimpleLineCalloutPropertyPage"}},
        {u"{A8577A00-7283-11D2-9816-0080C7E04196}", {"MarkerTextBackgroundPropertyPage"}},
        {u"{6A7EF984-6924-11D2-980D-0080C7E04196}", {"MaskPropertyPage"}},
        {u"{50317364-BD70-11D3-9F79-00C04F6BC709}", {"PieChartSymbolPropertyPage"}},
        {u"{50317365-BD70-11D3-9F79-00C04F6BC709}", {"BarChartSymbolPropertyPage"}},
        {u"{50317366-BD70-11D3-9F79-00C04F6BC709}", {"StackedChartSymbolPropertyPage"}},
        // A bare symbol: no page (the page base's own default is unused).
        {u"{F3435802-5779-11D0-98BF-00805F7CED21}", {}},
    };
    Names covered;
    for (const auto& c : cases) {
        IUnknown* object = new Fake({Iid(c.iid)});
        EXPECT_EQ(ApplyingPages({object}), c.pages) << Utf8(c.iid);
        object->Release();
        covered.insert(c.pages.begin(), c.pages.end());
    }
    EXPECT_EQ(covered.size(), symbology::PageClasses().size());
    EXPECT_EQ(gAlive, 0);
}

// Every page against every symbol kind of the host's symbol objects.
TEST(Applicability, EveryPageAgainstEveryHostSymbolKind) {
    using hostcarto::SymbolKind;
    const struct {
        SymbolKind kind;
        Names pages;
    } cases[] = {
        {SymbolKind::SimpleMarker, {"SimpleMarkerPropertyPage"}},
        {SymbolKind::CharacterMarker, {}},
        {SymbolKind::MultiLayerMarker, {}},
        {SymbolKind::TwoColorMarker, {}},
        {SymbolKind::SimpleLine, {"SimpleLinePropertyPage"}},
        {SymbolKind::MultiLayerLine, {}},
        {SymbolKind::SimpleFill, {"SimpleFillPropertyPage"}},
        {SymbolKind::MultiLayerFill, {}},
    };
    for (const auto& c : cases) {
        _com_ptr_t<IHostSymbol> object = hostcarto::NewSymbolObject(hostcarto::NewSymbol(c.kind));
        ASSERT_TRUE(object);
        EXPECT_EQ(ApplyingPages({object.GetInterfacePtr()}), c.pages) << static_cast<int>(c.kind);
    }
    // "Any": a marker and a fill together open both pages.
    _com_ptr_t<IHostSymbol> marker = hostcarto::NewSymbolObject(hostcarto::NewSymbol(SymbolKind::SimpleMarker));
    _com_ptr_t<IHostSymbol> fill = hostcarto::NewSymbolObject(hostcarto::NewSymbol(SymbolKind::SimpleFill));
    EXPECT_EQ(ApplyingPages({marker.GetInterfacePtr(), fill.GetInterfacePtr()}),
              (Names{"SimpleMarkerPropertyPage", "SimpleFillPropertyPage"}));
}

TEST(Applicability, ObjectsArgument) {
    const PageClass& fillPage = *symbology::FindPageClass(symbology::PageClasses()[1].clsid);
    ASSERT_EQ(Utf8(fillPage.name), "SimpleFillPropertyPage");
    IUnknown* fill = new Fake({IID_IHostSimpleFillSymbol});
    VARIANT_BOOL applies = 7;
    {
        const ObjectArray empty({});
        EXPECT_EQ(symbology::Applies(fillPage, empty.v, &applies), S_OK);
        EXPECT_EQ(applies, VARIANT_FALSE);
    }
    {
        // A null first element is skipped; no enumeration is looked for.
        const ObjectArray array({nullptr, fill});
        applies = 7;
        EXPECT_EQ(symbology::Applies(fillPage, array.v, &applies), S_OK);
        EXPECT_EQ(applies, VARIANT_TRUE);
        EXPECT_EQ(symbology::Applies(fillPage, array.v, nullptr), E_POINTER);
        // By reference: refused, and applies untouched.
        VARIANT byRef;
        VariantInit(&byRef);
        byRef.vt = VT_ARRAY | VT_UNKNOWN | VT_BYREF;
        byRef.byref = const_cast<SAFEARRAY**>(&array.v.parray);
        applies = 7;
        EXPECT_EQ(symbology::Applies(fillPage, byRef, &applies), E_INVALIDARG);
        EXPECT_EQ(applies, 7);
    }
    const struct {
        VARTYPE vt;
    } refused[] = {{VT_UNKNOWN}, {VT_EMPTY}, {VT_ARRAY | VT_VARIANT}, {VT_ARRAY | VT_DISPATCH}};
    for (const auto& r : refused) {
        VARIANT v;
        VariantInit(&v);
        v.vt = r.vt;
        v.punkVal = r.vt == VT_UNKNOWN ? fill : nullptr;
        EXPECT_EQ(symbology::Applies(fillPage, v, &applies), E_INVALIDARG) << r.vt;
    }
    // An array type with no array.
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_ARRAY | VT_UNKNOWN;
    EXPECT_EQ(symbology::Applies(fillPage, none, &applies), E_INVALIDARG);
    fill->Release();
    EXPECT_EQ(gAlive, 0);
}

// An object enumeration in element 0: the 25 symbol pages test its items
// (and only them); the four callout and background pages never look for one.
TEST(Applicability, ObjectEnumerationInTheFirstElement) {
    IUnknown* fill = new Fake({IID_IHostSimpleFillSymbol});
    IUnknown* balloon = new Fake({IID_IHostCalloutBackground});
    IUnknown* line = new Fake({IID_IHostSimpleLineSymbol});
    auto* walk = new Enumeration({line, fill});
    EXPECT_EQ(ApplyingPages({walk, balloon}), (Names{"SimpleLinePropertyPage", "SimpleFillPropertyPage",
                                                     "BalloonCalloutPropertyPage"}));
    // Each enumeration page resets it once and walks it to its end at most.
    EXPECT_EQ(walk->resets, 25);
    EXPECT_LE(walk->nexts, 25 * 3);
    // An exhausted enumeration ends the walk: nothing applies.
    auto* emptyWalk = new Enumeration({});
    EXPECT_EQ(ApplyingPages({emptyWalk, fill}), Names{});
    // Not first: an enumeration is an object like any other.
    EXPECT_EQ(ApplyingPages({line, walk}), Names{"SimpleLinePropertyPage"});
    emptyWalk->Release();
    walk->Release();
    for (IUnknown* o : {fill, balloon, line}) o->Release();
    EXPECT_EQ(gAlive, 0);
}

// The holder releases what it held in every case and answers the request.
TEST(Applicability, InterfaceHolder) {
    IUnknown* fill = new Fake({IID_IHostSimpleFillSymbol});
    IUnknown* line = new Fake({IID_IHostSimpleLineSymbol});
    {
        symbology::InterfaceHolder<IHostSimpleFillSymbol> holder;
        EXPECT_EQ(holder.Assign(fill), S_OK);
        EXPECT_TRUE(holder);
        EXPECT_EQ(holder.Assign(fill), S_OK);  // again: one reference held
        EXPECT_EQ(holder.Assign(line), E_NOINTERFACE);
        EXPECT_FALSE(holder);
        EXPECT_EQ(holder.Assign(fill), S_OK);
        EXPECT_EQ(holder.Assign(nullptr), E_NOINTERFACE);
        EXPECT_FALSE(holder);
        EXPECT_EQ(holder.Assign(fill), S_OK);
    }
    EXPECT_EQ(fill->Release(), 0u);
    EXPECT_EQ(line->Release(), 0u);
    EXPECT_EQ(gAlive, 0);
}

}  // namespace
