/*
 * Exercises the smart pointer, the class table and the GUID text functions against small objects
 * defined here. Circle offers two branches of interfaces and counts its live instances in
 * liveObjects, which lets a test show that references balance once its pointers are gone. Broken
 * fails a query on purpose. The class table is shared state, so the test that registers a class
 * also removes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/com/ptr.h"

namespace {

constexpr IID IID_IShape = {0x11111111, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr IID IID_IArea = {0x11111111, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr IID IID_ICircle = {0x11111111, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 3}};
constexpr IID IID_IAbsent = {0x11111111, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 4}};
constexpr CLSID CLSID_Circle = {0x22222222, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 1}};

struct IShape : IUnknown {
    static constexpr const IID& iid = IID_IShape;
    virtual int Corners() = 0;
};
// Derives from IShape and names it as base. Circle lists just ICircle and IArea, yet a query for
// IShape on it must succeed.
struct ICircle : IShape {
    static constexpr const IID& iid = IID_ICircle;
    using base = IShape;
    virtual double Radius() = 0;
};
struct IArea : IUnknown {
    static constexpr const IID& iid = IID_IArea;
    virtual double Area() = 0;
};
struct IAbsent : IUnknown {
    static constexpr const IID& iid = IID_IAbsent;
};

// Raised by Circle's constructor and lowered by its destructor. A test that leaks an object would
// upset the counts of later ones.
int liveObjects = 0;

class Circle final : public com::Object<ICircle, IArea> {
public:
    Circle() { ++liveObjects; }
    ~Circle() override { --liveObjects; }
    int Corners() override { return 0; }
    double Radius() override { return 2; }
    double Area() override { return 12.5; }
};

// An object whose queries fail with something other than E_NOINTERFACE.
class Broken final : public com::Object<IShape> {
public:
    // Only IArea fails in this unusual way; other ids get the normal answer, so the object can
    // still be held and released.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IArea) return E_OUTOFMEMORY;
        return Object::QueryInterface(riid, ppv);
    }
    int Corners() override { return 3; }
};

TEST(ComPtr, QueryFindsEveryInterfaceOfTheChainAndOneIdentity) {
    {
        _com_ptr_t<ICircle> circle(new Circle, false);
        // A conversion up the chain and a query across branches must both leave the new pointer
        // with its own reference.
        _com_ptr_t<IShape> shape(circle);  // base of the chain, by conversion
        _com_ptr_t<IArea> area(circle);    // another branch, by query
        _com_ptr_t<IUnknown> unk(area);
        ASSERT_TRUE(shape && area && unk);
        EXPECT_EQ(area->Area(), 12.5);
        // The two interfaces lie at different places within the object, so the comparison has to
        // go by the object's identity, not by the raw addresses.
        EXPECT_TRUE(shape == area);
        EXPECT_TRUE(unk == circle);
        void* p = nullptr;
        EXPECT_EQ(area->QueryInterface(IID_IShape, &p), S_OK);
        // The successful query added a reference to a raw pointer, which has to be given back by
        // hand.
        static_cast<IShape*>(p)->Release();
        _com_ptr_t<IShape> other(new Circle, false);
        EXPECT_FALSE(other == shape);
        EXPECT_EQ(liveObjects, 2);
    }
    EXPECT_EQ(liveObjects, 0);
}

TEST(ComPtr, MissingInterfaceGivesEmptyPointerAndCallThroughItRaisesEPointer) {
    _com_ptr_t<IShape> shape(new Circle, false);
    _com_ptr_t<IAbsent> absent(shape);
    EXPECT_FALSE(absent);
    EXPECT_TRUE(absent == nullptr);
    try {
        // The arrow operator itself raises on an empty pointer, so no call is made through null.
        absent->AddRef();
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    _com_ptr_t<IShape> empty;
    EXPECT_THROW(empty->Corners(), _com_error);
}

TEST(ComPtr, OtherQueryFailuresRaise) {
    _com_ptr_t<IShape> broken(new Broken, false);
    try {
        // A missing interface gives an empty pointer, but any other failure must not be mistaken
        // for one, so construction raises the query's own code.
        _com_ptr_t<IArea> area(broken);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
    }
}

TEST(ComPtr, OutArgumentAttachDetachAndCopiesCountReferences) {
    {
        _com_ptr_t<IShape> a(new Circle, false);
        _com_ptr_t<IShape> b = a;
        // AddRef returns the new count: a and b hold two, and this makes three. The Release after
        // it restores the balance.
        EXPECT_EQ(a->AddRef(), 3u);
        a->Release();
        _com_ptr_t<IArea> area;
        ASSERT_EQ(a->QueryInterface(IID_IArea, reinterpret_cast<void**>(&area)), S_OK);
        EXPECT_EQ(area->AddRef(), 4u);
        area->Release();
        // operator& releases what it held before handing out the slot.
        ASSERT_EQ(b->QueryInterface(IID_IArea, reinterpret_cast<void**>(&area)), S_OK);
        // a, b and area hold three, plus this one. Had area's old reference been kept when its
        // slot was handed out, the count would be 5.
        EXPECT_EQ(area->AddRef(), 4u);
        area->Release();
        // Detach gives up the reference without releasing it and Attach takes it back without
        // adding one, so the count does not change.
        IShape* raw = b.Detach();
        EXPECT_FALSE(b);
        b.Attach(raw);
        a = nullptr;
        EXPECT_EQ(liveObjects, 1);
    }
    EXPECT_EQ(liveObjects, 0);
}

TEST(ComClasses, CreationByClassAndProgIdOverTheExplicitTable) {
    ASSERT_TRUE(com::RegisterClass(CLSID_Circle, u"Test.Circle", [](IUnknown** out) {
        *out = (new Circle)->Identity();
        return S_OK;
    }));
    // A class id already in the table is refused, and so is a name already in use under another
    // id, in the line after.
    EXPECT_FALSE(com::RegisterClass(CLSID_Circle, u"", [](IUnknown**) { return E_FAIL; }));
    EXPECT_FALSE(com::RegisterClass(IID_IAbsent, u"Test.Circle", [](IUnknown**) { return E_FAIL; }));

    _com_ptr_t<IArea> area;
    EXPECT_EQ(area.CreateInstance(CLSID_Circle), S_OK);
    EXPECT_EQ(area->Area(), 12.5);
    _com_ptr_t<ICircle> circle;
    EXPECT_EQ(circle.CreateInstance(u"Test.Circle", nullptr, 7), S_OK);
    EXPECT_EQ(circle->Radius(), 2);
    _com_ptr_t<IAbsent> absent;
    // The class is found but lacks the interface. The object made for the attempt must be
    // released, which the final count checks.
    EXPECT_EQ(absent.CreateInstance(CLSID_Circle), E_NOINTERFACE);
    // An unknown name fails while being turned into an id; an unknown id fails later, in the table
    // lookup, with a different code.
    EXPECT_EQ(absent.CreateInstance(u"Test.Nothing"), CO_E_CLASSSTRING);
    EXPECT_EQ(absent.CreateInstance(IID_IAbsent), REGDB_E_CLASSNOTREG);

    void* p = nullptr;
    // A non-null outer object is refused, and a remote-only context finds no class although the id
    // is registered. Both leave p null.
    EXPECT_EQ(CoCreateInstance(CLSID_Circle, area, 7, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_Circle, nullptr, CLSCTX_REMOTE_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);

    CLSID c{};
    EXPECT_EQ(CLSIDFromString(u"Test.Circle", &c), S_OK);
    EXPECT_EQ(c, CLSID_Circle);
    EXPECT_EQ(CLSIDFromString(u"{22222222-0000-0000-0000-000000000001}", &c), S_OK);
    // The last group has 11 digits instead of 12.
    EXPECT_EQ(CLSIDFromString(u"{22222222-0000-0000-0000-00000000001}", &c), CO_E_CLASSSTRING);
    // Removes the entry so that later tests do not find it. The object held by circle stays usable
    // until it is released below.
    EXPECT_TRUE(com::UnregisterClass(CLSID_Circle));
    EXPECT_EQ(area.CreateInstance(CLSID_Circle), REGDB_E_CLASSNOTREG);
    area = nullptr;
    circle = nullptr;
    EXPECT_EQ(liveObjects, 0);
}

TEST(ComGuid, TextBothWays) {
    const GUID g = {0x1B07790E, 0x38C5, 0x11D0, {0x92, 0xD2, 0x00, 0x80, 0x5F, 0x7C, 0x28, 0xB0}};
    EXPECT_EQ(com::GuidText(g), u"{1B07790E-38C5-11D0-92D2-00805F7C28B0}");
    // Braces must come as a pair or not at all, letters may be of either case, and each hyphen and
    // hex digit is required.
    struct Case {
        const char16_t* text;
        bool ok;
    } cases[] = {
        {u"{1B07790E-38C5-11D0-92D2-00805F7C28B0}", true},
        {u"1b07790e-38c5-11d0-92d2-00805f7c28b0", true},
        {u"{1B07790E-38C5-11D0-92D2-00805F7C28B0", false},
        {u"1B07790E-38C5-11D0-92D2-00805F7C28B0}", false},
        {u"1B07790E-38C5-11D0-92D200805F7C28B0", false},
        {u"1B07790E-38C5-11D0-92D2-00805F7C28BG", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        GUID out{};
        EXPECT_EQ(com::ParseGuid(c.text, &out), c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (c.ok) {
            EXPECT_EQ(out, g);
        }
    }
    // The text is 32 digits, 4 hyphens and 2 braces, 38 characters, plus the terminator. A buffer
    // of 38 is therefore one short and gives 0, while success returns 39, terminator included.
    OLECHAR buf[39];
    EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);
    EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
    EXPECT_EQ(std::u16string(buf), com::GuidText(g));
}

}  // namespace
