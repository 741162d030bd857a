// Symbols from host symbols: the stand-in's symbol objects of every kind,
// host symbols that fail a read or are of no supported kind, and the
// symbol a feature made from a host row carries.
#include <gtest/gtest.h>

#include <vector>

#include "extractor/dda/Fields.h"
#include "extractor/host/HostFeatures.h"
#include "extractor/host/HostSymbols.h"
#include "platform/host/carto/SymbolObjects.h"

namespace dda {
namespace {

using hostcarto::Color;
using hostcarto::ISymbol;
using hostcarto::Ref;
using hostcarto::SymbolKind;

// A point is 1/72 inch and an inch is 25.4 mm, so a line of n points is expected as n * kPoint: 72
// points give 25.4 mm, 1.5 points about 0.529 mm. Marker sizes are compared unscaled.
constexpr double kPoint = 25.4 / 72;  // millimetres

// The one size argument serves as marker size or as line width, in points; the fills below pass 0.
Ref<ISymbol> MakeSymbol(SymbolKind kind, Color color, double size, int style) {
    Ref<ISymbol> s = hostcarto::NewSymbol(kind);
    s->SetColor(color);
    s->SetSize(size);
    s->SetStyle(style);
    return s;
}

// The container gets a colour, size and style (9,9,9 / 99 / 5) that no layer in the cases uses, so
// a conversion that read the container instead of layer 0 would miss the expected values.
Ref<ISymbol> WithLayers(SymbolKind kind, const std::vector<Ref<ISymbol>>& layers) {
    Ref<ISymbol> s = MakeSymbol(kind, Color::FromRgb(9, 9, 9), 99, 5);
    for (const Ref<ISymbol>& layer : layers) s->AddLayer(layer);
    return s;
}

// Returns the handle it was given, so that a fill and its outline can be built inside one table
// entry.
Ref<ISymbol> WithOutline(Ref<ISymbol> fill, const Ref<ISymbol>& outline) {
    fill->SetOutline(outline);
    return fill;
}

// The values a converted symbol reports; kind -1 stands for no symbol.
struct Expected {
    // With -1 the other members stay at their defaults and are not compared.
    int kind;
    // Red sits in the low byte: FromRgb(1, 2, 3) is expected as 0x030201 and FromRgb(255, 0, 0) as
    // 0xFF.
    std::uint32_t color = 0;
    int style = 0;
    double size = 0;       // marker size or line width; fills: unused
    double outline = -1;   // fills: the outline's width, -1 for none
};

// The reference count of a symbol made by the conversion.
int Refs(IDDASymbol* s) {
    // The count is read through the concrete class, so each one is tried in turn. A null or
    // foreign symbol ends at -1, which matches no count the tests expect.
    if (auto* m = dynamic_cast<DDAMarkerSymbol*>(s)) return DDARefCount(m);
    if (auto* l = dynamic_cast<DDALineSymbol*>(s)) return DDARefCount(l);
    if (auto* f = dynamic_cast<DDAFillSymbol*>(s)) return DDARefCount(f);
    return -1;
}

// An ASSERT here leaves only this function, so the calling test goes on after it; callers that use
// the symbol again must check it themselves.
void ExpectSymbol(IDDASymbol* symbol, const Expected& e) {
    if (e.kind < 0) {
        EXPECT_EQ(symbol, nullptr);
        return;
    }
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->GetKind(), e.kind);
    // The branch follows the interface the object implements, and each branch then compares its
    // own constant with e.kind. A symbol whose GetKind and interface disagree therefore fails one
    // of the two checks.
    if (auto* marker = dynamic_cast<IDDAMarkerSymbol*>(symbol)) {
        EXPECT_EQ(e.kind, kMarkerSymbol);
        EXPECT_EQ(marker->GetColor(), e.color);
        EXPECT_EQ(marker->GetStyle(), e.style);
        EXPECT_DOUBLE_EQ(marker->GetSize(), e.size);
    } else if (auto* line = dynamic_cast<IDDALineSymbol*>(symbol)) {
        EXPECT_EQ(e.kind, kLineSymbol);
        EXPECT_EQ(line->GetColor(), e.color);
        EXPECT_EQ(line->GetStyle(), e.style);
        EXPECT_DOUBLE_EQ(line->GetWidth(), e.size);
    } else {
        auto* fill = dynamic_cast<IDDAFillSymbol*>(symbol);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(e.kind, kFillSymbol);
        EXPECT_EQ(fill->GetColor(), e.color);
        EXPECT_EQ(fill->GetStyle(), e.style);
        // No case supplies a background colour; every converted fill is expected to report white.
        EXPECT_EQ(fill->GetBackColor(), 0xFFFFFFu);
        // GetOutline hands out a reference of its own, which Attach takes over without adding
        // another. This makes the count below exactly 2.
        auto outline = DDAPtr<IDDALineSymbol>::Attach(fill->GetOutline());
        if (e.outline < 0) {
            EXPECT_FALSE(outline);
        } else {
            ASSERT_TRUE(outline);
            EXPECT_EQ(outline->GetKind(), kLineSymbol);
            EXPECT_DOUBLE_EQ(outline->GetWidth(), e.outline);
            EXPECT_EQ(Refs(outline.get()), 2);  // the fill's and this one
        }
    }
}

TEST(SymbolsFromHostSymbols, EveryKindOfTheStandIn) {
    const Color red = Color::FromRgb(255, 0, 0), green = Color::FromRgb(0, 128, 0), blue = Color::FromRgb(1, 2, 3);
    struct Case {
        const char* name;
        Ref<ISymbol> host;
        Expected expected;
    };
    // Where a case has several candidate values they differ, so the result shows its source: the
    // two-layer marker must come out green with size 4, not red with 12. An outline of 1.5 points
    // is expected as 1.5 * 25.4 / 72 mm.
    const Case cases[] = {
        {"simple marker", MakeSymbol(SymbolKind::SimpleMarker, blue, 8, 3), {kMarkerSymbol, 0x030201, 3, 8}},
        {"character marker: no style", MakeSymbol(SymbolKind::CharacterMarker, red, 10, 4), {kMarkerSymbol, 0xFF, 0, 10}},
        {"multi-layer marker: layer 0 only",
         WithLayers(SymbolKind::MultiLayerMarker, {MakeSymbol(SymbolKind::SimpleMarker, green, 4, 1),
                                                   MakeSymbol(SymbolKind::SimpleMarker, red, 12, 2)}),
         {kMarkerSymbol, 0x008000, 1, 4}},
        {"multi-layer marker without layers", WithLayers(SymbolKind::MultiLayerMarker, {}), {-1}},
        {"simple line: points to millimetres", MakeSymbol(SymbolKind::SimpleLine, red, 72, 3), {kLineSymbol, 0xFF, 3, 25.4}},
        {"line style 8 becomes 1", MakeSymbol(SymbolKind::SimpleLine, blue, 1, 8), {kLineSymbol, 0x030201, 1, kPoint}},
        {"multi-layer line", WithLayers(SymbolKind::MultiLayerLine, {MakeSymbol(SymbolKind::SimpleLine, green, 2, 6)}),
         {kLineSymbol, 0x008000, 6, 2 * kPoint}},
        {"simple fill with outline",
         WithOutline(MakeSymbol(SymbolKind::SimpleFill, green, 0, 1), MakeSymbol(SymbolKind::SimpleLine, red, 1.5, 0)),
         {kFillSymbol, 0x008000, 1, 0, 1.5 * kPoint}},
        {"simple fill without outline", MakeSymbol(SymbolKind::SimpleFill, red, 0, 2), {kFillSymbol, 0xFF, 2, 0, -1}},
        {"fill whose outline is a marker",
         WithOutline(MakeSymbol(SymbolKind::SimpleFill, blue, 0, 0), MakeSymbol(SymbolKind::SimpleMarker, red, 3, 0)),
         {kFillSymbol, 0x030201, 0, 0, -1}},
        {"multi-layer fill: layer 0's outline",
         WithLayers(SymbolKind::MultiLayerFill, {WithOutline(MakeSymbol(SymbolKind::SimpleFill, red, 0, 3),
                                                             MakeSymbol(SymbolKind::SimpleLine, blue, 4, 0))}),
         {kFillSymbol, 0xFF, 3, 0, 4 * kPoint}},
        {"multi-layer line whose layer 0 is a fill",
         WithLayers(SymbolKind::MultiLayerLine, {MakeSymbol(SymbolKind::SimpleFill, red, 0, 0)}), {-1}},
        {"null symbol", nullptr, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _com_ptr_t<IHostSymbol> host = hostcarto::NewSymbolObject(c.host);
        // Attach adopts the reference the conversion returns, so a fresh symbol must count exactly
        // 1; a higher count would mean a reference that nobody releases.
        auto symbol = DDAPtr<IDDASymbol>::Attach(CreateSymbolFromHostSymbol(host));
        ExpectSymbol(symbol.get(), c.expected);
        if (symbol) {
            EXPECT_EQ(Refs(symbol.get()), 1);
        }
        // The null symbol case has no host object to count.
        if (host) {
            // Release returns the count left after it, so the pair reports the count as it was
            // before. GetInterfacePtr reaches the object's own methods; the smart pointer's
            // Release would give up the reference it holds.
            host.GetInterfacePtr()->AddRef();
            EXPECT_EQ(host.GetInterfacePtr()->Release(), 1u);  // the conversion kept no reference
        }
    }
}

// A host symbol that answers the interfaces it is given and fails the one
// operation it is told to.
enum class Fail { None, Color, NullColor, Size, Width, Style, Outline, Layer };

// One class implements marker, line and fill at once, and QueryInterface decides which of them a
// caller gets to see. A single override such as GetColor or GetStyle thus serves whichever kind
// the test lets the object appear as.
class FakeSymbol final
    : public com::Object<IHostSymbol, IHostMarkerSymbol, IHostSimpleMarkerSymbol, IHostMultiLayerMarkerSymbol,
                         IHostLineSymbol, IHostSimpleLineSymbol, IHostFillSymbol> {
public:
    // The list holds pointers to the interface ids, not copies, so they must outlive the object;
    // the tests pass addresses of the IID constants.
    FakeSymbol(std::vector<const IID*> answers, Fail fail) : m_answers(std::move(answers)), m_fail(fail) {}

    // IUnknown is answered in every case; other ids must be in m_answers and also be known to the
    // base class. On refusal the out pointer is nulled, as COM requires.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        bool answers = riid == IID_IUnknown;
        for (const IID* iid : m_answers) answers = answers || riid == *iid;
        if (!answers) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, ppv);
    }
    HRESULT GetColor(IHostColor** color) override {
        if (m_fail == Fail::Color) return E_FAIL;
        // Success with a null object is a different case from a failed read: the failure yields no
        // symbol, while this one is expected to raise E_POINTER.
        if (m_fail == Fail::NullColor) {
            *color = nullptr;
            return S_OK;
        }
        _com_ptr_t<IHostMarkerSymbol> source(
            hostcarto::NewSymbolObject(MakeSymbol(SymbolKind::SimpleMarker, Color::FromRgb(7, 0, 0), 0, 0)));
        return source->GetColor(color);
    }
    HRESULT GetSize(double* size) override { return Answer(Fail::Size, 5.0, size); }
    // 72 points, so a converted line is expected to be 25.4 mm wide.
    HRESULT GetWidth(double* width) override { return Answer(Fail::Width, 72.0, width); }
    // A simple marker is expected to keep the 9, while a simple line turns it into 2.
    HRESULT GetStyle(LONG* style) override { return Answer(Fail::Style, LONG{9}, style); }
    // The members that answer E_NOTIMPL are there to make the class concrete. Conversions of this
    // fake that succeed show that they do not depend on them.
    HRESULT PutColor(IHostColor*) override { return E_NOTIMPL; }
    HRESULT PutWidth(double) override { return E_NOTIMPL; }
    HRESULT PutSize(double) override { return E_NOTIMPL; }
    HRESULT PutStyle(LONG) override { return E_NOTIMPL; }
    HRESULT get_Angle(double*) override { return E_NOTIMPL; }
    HRESULT put_Angle(double) override { return E_NOTIMPL; }
    HRESULT get_XOffset(double*) override { return E_NOTIMPL; }
    HRESULT put_XOffset(double) override { return E_NOTIMPL; }
    HRESULT get_YOffset(double*) override { return E_NOTIMPL; }
    HRESULT put_YOffset(double) override { return E_NOTIMPL; }
    HRESULT get_Outline(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_Outline(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_OutlineSize(double*) override { return E_NOTIMPL; }
    HRESULT put_OutlineSize(double) override { return E_NOTIMPL; }
    HRESULT GetOutlineColor(IHostColor**) override { return E_NOTIMPL; }
    HRESULT PutOutlineColor(IHostColor*) override { return E_NOTIMPL; }
    HRESULT PutOutline(IHostLineSymbol*) override { return E_NOTIMPL; }
    // Without an outline the call succeeds and gives null. Otherwise QueryInterface adds the
    // caller's reference, and an outline object that does not answer IID_IHostLineSymbol makes the
    // call fail.
    HRESULT GetOutline(IHostLineSymbol** outline) override {
        if (m_fail == Fail::Outline) return E_FAIL;
        *outline = nullptr;
        return m_outline ? m_outline->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(outline)) : S_OK;
    }
    HRESULT GetLayerCount(LONG* count) override { return Answer(Fail::None, LONG{2}, count); }
    HRESULT GetLayer(LONG index, IHostMarkerSymbol** layer) override {
        // Recorded before the failure check, so refused requests are counted too.
        asked.push_back(index);
        if (m_fail == Fail::Layer) return E_FAIL;
        *layer = nullptr;
        // Without a layer of its own the symbol is its own layer 0.
        IUnknown* source = m_layer ? m_layer.GetInterfacePtr() : static_cast<IHostSymbol*>(this);
        // The request passes through the source's own answer list. A symbol acting as its own
        // layer must therefore list IID_IHostMarkerSymbol, or the call ends in E_NOINTERFACE.
        return source->QueryInterface(IID_IHostMarkerSymbol, reinterpret_cast<void**>(layer));
    }

    // Public so that a test can plug them in after creation; each holds a reference. A null
    // m_layer stands for the symbol itself, since a stored pointer to itself would keep its count
    // from ever reaching zero.
    _com_ptr_t<IUnknown> m_layer, m_outline;
    // Layer indices in the order they were requested.
    std::vector<LONG> asked;

private:
    // T is deduced from both value and out, so the two types must match exactly; this is why
    // callers write LONG{9} and not 9. On failure *out is left unwritten.
    template <class T>
    HRESULT Answer(Fail when, T value, T* out) {
        if (m_fail == when) return E_FAIL;
        *out = value;
        return S_OK;
    }
    std::vector<const IID*> m_answers;
    Fail m_fail;
};

Ref<FakeSymbol> NewFake(std::vector<const IID*> answers, Fail fail = Fail::None) {
    // Added for every fake, because the conversion takes an IHostSymbol; the cases list just what
    // sets them apart.
    answers.push_back(&IID_IHostSymbol);
    auto* fake = new FakeSymbol(std::move(answers), fail);
    // The holder must take its reference before Release: the count goes 1, 2, 1. Releasing first
    // would destroy the object.
    Ref<FakeSymbol> held(fake);
    fake->Release();  // the creation's reference: the holder's is the only one
    return held;
}

// The class has several interface bases, so one has to be named to get a pointer. The result is
// borrowed and valid only while a holder lives.
IHostSymbol* S(const Ref<FakeSymbol>& fake) { return static_cast<IHostSymbol*>(fake.get()); }

// Reports the current count by way of Release's return value and leaves it unchanged.
ULONG Count(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Both the general and the simple interface are listed, since style is expected only from the
// simple one: a marker that answers just IID_IHostMarkerSymbol converts with style 0.
const std::vector<const IID*> kSimpleMarker = {&IID_IHostMarkerSymbol, &IID_IHostSimpleMarkerSymbol};
const std::vector<const IID*> kSimpleLine = {&IID_IHostLineSymbol, &IID_IHostSimpleLineSymbol};
// Only the general fill interface is answered, so converted fills are expected with style 0
// although GetStyle would give 9.
const std::vector<const IID*> kFill = {&IID_IHostFillSymbol};

TEST(SymbolsFromHostSymbols, FailingReadsGiveNoSymbolAndKeepNoReference) {
    struct Case {
        const char* name;
        std::vector<const IID*> answers;
        Fail fail;
        Expected expected;
    };
    // One failed read gives no symbol at all, never one with a default in place of the value. The
    // successful rows use the fake's fixed answers: colour 7, style 9, size 5 or width 72 points.
    const Case cases[] = {
        {"text symbol", {&IID_IHostTextSymbol}, Fail::None, {-1}},
        {"marker read back", kSimpleMarker, Fail::None, {kMarkerSymbol, 7, 9, 5.0}},
        {"marker colour", kSimpleMarker, Fail::Color, {-1}},
        {"marker size", kSimpleMarker, Fail::Size, {-1}},
        {"marker style", kSimpleMarker, Fail::Style, {-1}},
        {"plain marker: its style is not read", {&IID_IHostMarkerSymbol}, Fail::Style, {kMarkerSymbol, 7, 0, 5.0}},
        {"line style 9 becomes 2", kSimpleLine, Fail::None, {kLineSymbol, 7, 2, 25.4}},
        {"line width", kSimpleLine, Fail::Width, {-1}},
        {"line style", kSimpleLine, Fail::Style, {-1}},
        {"fill outline", kFill, Fail::Outline, {-1}},
        {"fill colour", kFill, Fail::Color, {-1}},
        {"multi-layer layer", {&IID_IHostMultiLayerMarkerSymbol}, Fail::Layer, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = NewFake(c.answers, c.fail);
        auto symbol = DDAPtr<IDDASymbol>::Attach(CreateSymbolFromHostSymbol(S(fake)));
        ExpectSymbol(symbol.get(), c.expected);
        // Checked while the converted symbol is still alive, so it also shows that the result
        // holds no reference to its host symbol.
        EXPECT_EQ(Count(S(fake)), 1u);
    }
}

TEST(SymbolsFromHostSymbols, AMissingColourObjectRaises) {
    for (const auto& answers : {kSimpleMarker, kSimpleLine, kFill}) {
        auto fake = NewFake(answers, Fail::NullColor);
        try {
            // The temporary owner releases the result if, against expectation, the call returns
            // one.
            DDAPtr<IDDASymbol>::Attach(CreateSymbolFromHostSymbol(S(fake)));
            ADD_FAILURE() << "no error raised";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), E_POINTER);
        }
        // The count must be back to 1 after the exception too, so references taken before the
        // throw have to be released while unwinding.
        EXPECT_EQ(Count(S(fake)), 1u);
    }
}

TEST(SymbolsFromHostSymbols, MultiLayerReadsLayerZeroOnlyAndStopsAtItsNestingBound) {
    auto multi = NewFake({&IID_IHostMultiLayerMarkerSymbol});
    // The temporary holder lives to the end of the statement, long enough for m_layer to take its
    // own reference.
    multi->m_layer = S(NewFake(kSimpleMarker));
    auto symbol = DDAPtr<IDDASymbol>::Attach(CreateSymbolFromHostSymbol(S(multi)));
    ExpectSymbol(symbol.get(), {kMarkerSymbol, 7, 9, 5.0});
    // The braces make a vector with the single element 0, not an empty one: layer 0 was requested
    // exactly once.
    EXPECT_EQ(multi->asked, std::vector<LONG>{0});

    // A symbol that is its own layer 0 ends at the bound, not in a crash.
    auto cyclic = NewFake({&IID_IHostMultiLayerMarkerSymbol, &IID_IHostMarkerSymbol});
    EXPECT_EQ(CreateSymbolFromHostSymbol(S(cyclic)), nullptr);
    // The outermost symbol asks too, so the requests number one more than the bound; a bound of 2
    // would give 3.
    EXPECT_EQ(cyclic->asked.size(), static_cast<size_t>(kMaxSymbolNesting + 1));
    EXPECT_EQ(Count(S(cyclic)), 1u);
}

TEST(SymbolsFromHostSymbols, AnOutlineThatConvertsToNoLineLeavesTheFillWithout) {
    // The outline object is a marker too, and a marker is what it converts to.
    auto fill = NewFake(kFill);
    fill->m_outline = S(NewFake({&IID_IHostLineSymbol, &IID_IHostMarkerSymbol}));
    auto symbol = DDAPtr<IDDASymbol>::Attach(CreateSymbolFromHostSymbol(S(fill)));
    // An outline of the wrong kind costs only the outline, whereas a failing GetOutline costs the
    // whole fill.
    ExpectSymbol(symbol.get(), {kFillSymbol, 7, 0, 0, -1});
    // The single reference is the one m_outline holds, even though the converted fill is still
    // alive.
    EXPECT_EQ(Count(fill->m_outline), 1u);

    // A line outline is kept, and released with the fill.
    fill->m_outline = S(NewFake(kSimpleLine));
    auto withOutline = DDAPtr<IDDASymbol>::Attach(CreateSymbolFromHostSymbol(S(fill)));
    ExpectSymbol(withOutline.get(), {kFillSymbol, 7, 0, 0, 25.4});
    auto* concrete = dynamic_cast<DDAFillSymbol*>(withOutline.get());
    ASSERT_NE(concrete, nullptr);
    auto outline = DDAPtr<IDDALineSymbol>::Attach(concrete->GetOutline());
    EXPECT_EQ(Refs(outline.get()), 2);
    // Drops the last reference to the fill, which must in turn release its outline; only the
    // reference taken above remains.
    withOutline.reset();
    EXPECT_EQ(Refs(outline.get()), 1);
}

// A host row without fields whose object id read may fail.
class FakeFeature final : public com::Object<IHostFeature> {
public:
    explicit FakeFeature(bool oidFails) : m_oidFails(oidFails) {}
    // Fails on purpose: the field list is passed to CreateFeatureFromRow separately, and it is
    // empty, so no value has to be read either.
    HRESULT GetFields(IHostFields** fields) override {
        *fields = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetValue(LONG, VARIANT*) override { return E_INVALIDARG; }
    HRESULT GetOID(LONG* oid) override {
        if (m_oidFails) return E_FAIL;
        *oid = 41;
        return S_OK;
    }
    // Success with a null shape stands for a row without geometry.
    HRESULT GetShape(IHostGeometry** shape) override {
        *shape = nullptr;
        return S_OK;
    }

private:
    bool m_oidFails;
};

TEST(SymbolsFromHostSymbols, AFeatureFromARowCarriesTheSymbolOfItsHostSymbol) {
    auto fields = DDAPtr<IDDAFields>::Attach(NewDDA<DDAFields>());
    auto host = NewFake(kSimpleLine);
    // The false tells the smart pointer to adopt the creation's reference instead of adding one.
    _com_ptr_t<IHostFeature> row(new FakeFeature(false), false);
    auto feature = DDAPtr<IDDAFeature>::Attach(CreateFeatureFromRow(row, nullptr, S(host), 0, nullptr, fields.get(), 0));
    ASSERT_TRUE(feature);
    EXPECT_EQ(feature->GetOID(), 41);
    auto symbol = DDAPtr<IDDASymbol>::Attach(feature->GetSymbol());
    ExpectSymbol(symbol.get(), {kLineSymbol, 7, 2, 25.4});
    // One reference is the feature's, the other the one GetSymbol handed out.
    EXPECT_EQ(Refs(symbol.get()), 2);

    // The overload without a host symbol must give a feature that carries none.
    auto plain = DDAPtr<IDDAFeature>::Attach(CreateFeatureFromRow(row, nullptr, 0, nullptr, fields.get(), 0));
    ASSERT_TRUE(plain);
    EXPECT_EQ(DDAPtr<IDDASymbol>::Attach(plain->GetSymbol()), nullptr);

    // A row dropped after its symbol was made keeps nothing alive.
    _com_ptr_t<IHostFeature> failing(new FakeFeature(true), false);
    // The failing id read drops the row as a null result. The first feature is still alive here,
    // so the count below also shows that it holds no reference to the host symbol.
    EXPECT_EQ(CreateFeatureFromRow(failing, nullptr, S(host), 0, nullptr, fields.get(), 0), nullptr);
    EXPECT_EQ(Count(S(host)), 1u);
}

}  // namespace
}  // namespace dda
