// The persisted forms of strings, VARIANTs and objects, CopyTo and Clone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/error.h"
#include "platform/com/stream.h"
#include "tests/support/TempDir.h"

namespace {

// The byte strings in the tests spell these ids out in binary layout: the first three fields low
// byte first, the last eight bytes in order. So 0x9A110001 appears as 01 00 11 9A, and a changed
// id must be changed there too.
constexpr CLSID kCounter = {0x9A110001, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x01}};
// Registered just as kCounter is but left out of kAllowed, so a refusal of it comes from the list
// and not from a missing factory.
constexpr CLSID kOther = {0x9A110002, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x02}};
constexpr IID IID_ICounter = {0x9A110003, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x03}};

struct ICounter : IUnknown {
    static constexpr const IID& iid = IID_ICounter;
    virtual LONG& Value() = 0;
};

// Raised by the registered factory alone, not by a plain "new Counter" in a test, so it tells
// whether a reader made an object.
int g_made = 0;

// Persists one 32-bit value.
class Counter final : public com::Object<ICounter, IPersistStream> {
public:
    LONG& Value() override { return value_; }
    HRESULT GetClassID(CLSID* c) override {
        *c = kCounter;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    // A short read may still deliver some bytes, so both the status and the count are checked.
    // With one byte left, n is 1 and the answer is STG_E_READFAULT.
    HRESULT Load(IStream* s) override {
        ULONG n = 0;
        return s->Read(&value_, 4, &n) == S_OK && n == 4 ? S_OK : STG_E_READFAULT;
    }
    HRESULT Save(IStream* s, BOOL) override { return com::WriteWholeStream(s, &value_, 4); }
    // The figure is exact, and the size functions add their own headers to it: 16 for the CLSID,
    // and 2 more for a VARIANT's type.
    HRESULT GetSizeMax(ULARGE_INTEGER* n) override {
        n->QuadPart = 4;
        return S_OK;
    }

private:
    LONG value_ = 0;
};

void RegisterClasses() {
    // A function-local static is initialised once per process, so a test can call this first
    // whether it runs alone or after others.
    static const bool once = [] {
        for (const CLSID& c : {kCounter, kOther})
            com::RegisterClass(c, u"", [](IUnknown** out) {
                // Both ids make a Counter. The cast below chooses one base because ICounter and
                // IPersistStream each bring an IUnknown of their own.
                ++g_made;
                *out = static_cast<ICounter*>(new Counter);
                return S_OK;
            });
        return true;
    }();
    (void)once;
}

// The caller owns the returned stream and must Release it. A new stream stands at position 0 even
// when given bytes, so it can be read at once, but appending needs a seek to the end first. EXPECT
// is used since ASSERT cannot return from a function with a result.
IStream* Memory(const std::string& bytes = {}) {
    IStream* s = nullptr;
    EXPECT_EQ(com::CreateMemoryStream(bytes.data(), bytes.size(), &s), S_OK);
    return s;
}

// Gives the whole contents wherever the position stands, and leaves the position alone:
// CopyToAndClone goes on appending to its target after calling this.
std::string Bytes(IStream* s) {
    std::string b;
    com::MemoryStreamBytes(s, b);
    return b;
}

// Needed between writing and reading back, because a write leaves the position behind the last
// byte.
void Rewind(IStream* s) { s->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr); }

const com::AllowedClasses kAllowed = {kCounter};

// The form is a four-byte count of UTF-16 units, the units, then a two-byte zero. For "abc" that
// is 4 + 6 + 2 = 12 bytes. A zero count stands alone, without terminator.
TEST(ServerStreamForms, StringsByteForByte) {
    struct Case {
        const char16_t* text;  // null: a null BSTR
        std::string bytes;
        // What StringPersistSize answers: 4 + 2 * units + 2. For empty or null text this is 6, two
        // more than the 4 bytes really written, so it is an upper bound there and not the exact
        // length.
        ULONGLONG size;
    } cases[] = {
        {u"abc", std::string("\x03\0\0\0a\0b\0c\0\0\0", 12), 12},
        {u"", std::string(4, '\0'), 6},
        {nullptr, std::string(4, '\0'), 6},
    };
    for (const Case& c : cases) {
        BSTR text = c.text ? SysAllocString(c.text) : nullptr;
        ULARGE_INTEGER size{};
        EXPECT_EQ(com::StringPersistSize(text, &size), S_OK);
        EXPECT_EQ(size.QuadPart, c.size);
        IStream* s = Memory();
        ASSERT_EQ(com::WriteStringToStream(s, text), S_OK);
        EXPECT_EQ(Bytes(s), c.bytes);
        Rewind(s);
        // A pointer that is neither null nor valid shows that the reader sets its result without
        // looking at or freeing the old value.
        BSTR back = reinterpret_cast<BSTR>(1);
        ASSERT_EQ(com::ReadStringFromStream(s, &back), S_OK);
        if (SysStringLen(text) == 0) {
            EXPECT_EQ(back, nullptr);  // empty and null both come back null
        } else {
            EXPECT_EQ(std::u16string(back, SysStringLen(back)), std::u16string(text, SysStringLen(text)));
        }
        SysFreeString(back);
        SysFreeString(text);
        s->Release();
    }
    // Embedded zero units survive.
    BSTR zeros = SysAllocStringLen(u"a\0b", 3);
    IStream* s = Memory();
    com::WriteStringToStream(s, zeros);
    Rewind(s);
    BSTR back = nullptr;
    ASSERT_EQ(com::ReadStringFromStream(s, &back), S_OK);
    // The length is passed explicitly, since a string built from the bare pointer would end at the
    // first zero and hold only "a".
    EXPECT_EQ(std::u16string(back, SysStringLen(back)), std::u16string(u"a\0b", 3));
    SysFreeString(back);
    SysFreeString(zeros);
    s->Release();
}

// Counts beyond the bytes left and streams that end early are refused
// without reading or allocating past the stream.
TEST(ServerStreamForms, ShortAndOversizedReadsAreRefused) {
    // After a count of n, 2n + 2 bytes must remain. A count of 3 needs 8 and finds 4; a count of 1
    // finds its unit but not the terminator. For 0xFFFFFFFF the sum would wrap to 0 in 32 bits and
    // let the row through.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a count of 4G units in 4 bytes", std::string("\xFF\xFF\xFF\xFF", 4)},
        {"a count of 3 with 2 units", std::string("\x03\0\0\0a\0b\0", 8)},
        {"no terminator", std::string("\x01\0\0\0a\0", 6)},
        {"a count cut short", std::string("\x01\0", 2)},
        {"nothing", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IStream* s = Memory(c.bytes);
        BSTR out = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(com::ReadStringFromStream(s, &out), STG_E_READFAULT);
        // The result is null after a failure, so a caller can pass it to SysFreeString without
        // asking how the read went.
        EXPECT_EQ(out, nullptr);
        s->Release();
    }
    // VARIANTs and objects cut short.
    for (const std::string& bytes : {std::string("\x03\0\x01\0", 4), std::string("\x05", 1), std::string("\x0D\0\x01\0", 4)}) {
        // The inputs are a VT_I4 with two of its four bytes, half of a type field, and a
        // VT_UNKNOWN with two of the sixteen CLSID bytes.
        IStream* s = Memory(bytes);
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(com::ReadVariantFromStream(s, &v, kAllowed, u"test"), STG_E_READFAULT);
        // The type is read before the value, yet must not be left in v: a VT_UNKNOWN without a
        // valid pointer would make a later VariantClear release garbage.
        EXPECT_EQ(v.vt, VT_EMPTY);
        s->Release();
    }
}

// A VARIANT is written as its two-byte type and then the value in its own width, low byte first.
// VT_EMPTY and VT_NULL have no value part, so they take 2 bytes, while VT_CY takes 2 + 8.
TEST(ServerStreamForms, VariantsByteForByte) {
    RegisterClasses();
    struct Case {
        VARTYPE vt;
        LONGLONG value;
        std::string bytes;
    } cases[] = {
        {VT_EMPTY, 0, std::string("\0\0", 2)},
        {VT_NULL, 0, std::string("\x01\0", 2)},
        {VT_I2, 5, std::string("\x02\0\x05\0", 4)},
        {VT_UI1, 0xAB, std::string("\x11\0\xAB", 3)},
        {VT_BOOL, VARIANT_TRUE, std::string("\x0B\0\xFF\xFF", 4)},
        {VT_I4, -2, std::string("\x03\0\xFE\xFF\xFF\xFF", 6)},
        {VT_CY, 0x0102030405060708, std::string("\x06\0\x08\x07\x06\x05\x04\x03\x02\x01", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vt);
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        // Fills the union through its 64-bit member; on a little-endian machine the narrower
        // members see its low bytes. VARIANT_TRUE is -1, so the mask leaves 0xFFFF of the
        // sign-extended value.
        v.llVal = c.vt == VT_I2 || c.vt == VT_BOOL ? (c.value & 0xFFFF) : c.vt == VT_UI1 ? (c.value & 0xFF) : c.value;
        // The line above set all 64 bits from -2. Clearing them first leaves only the four bytes
        // of lVal set.
        if (c.vt == VT_I4) v.llVal = 0, v.lVal = -2;
        IStream* s = Memory();
        ASSERT_EQ(com::WriteVariantToStream(s, &v), S_OK);
        EXPECT_EQ(Bytes(s), c.bytes);
        ULARGE_INTEGER size{};
        EXPECT_EQ(com::VariantPersistSize(&v, &size), S_OK);
        // For these kinds the announced size is exact, unlike that of an empty string.
        EXPECT_EQ(size.QuadPart, c.bytes.size());
        Rewind(s);
        VARIANT back;
        VariantInit(&back);
        ASSERT_EQ(com::ReadVariantFromStream(s, &back, kAllowed, u"test"), S_OK);
        EXPECT_EQ(back.vt, c.vt);
        // Writing the value out again compares it with the source by bytes, which saves a
        // comparison per kind of union member.
        IStream* again = Memory();
        com::WriteVariantToStream(again, &back);
        EXPECT_EQ(Bytes(again), c.bytes);
        again->Release();
        s->Release();
    }
    // An array has no form: its type is written, then E_FAIL.
    VARIANT a;
    VariantInit(&a);
    // Only the type claims an array; none is attached. For that reason this VARIANT is never
    // handed to VariantClear.
    a.vt = VT_ARRAY | VT_I4;
    IStream* s = Memory();
    EXPECT_EQ(com::WriteVariantToStream(s, &a), E_FAIL);
    // VT_ARRAY | VT_I4 is 0x2000 + 3 = 0x2003, hence 03 20. A caller that gets E_FAIL is left with
    // these two bytes in its stream.
    EXPECT_EQ(Bytes(s), std::string("\x03\x20", 2));
    Rewind(s);
    VARIANT back;
    VariantInit(&back);
    // A type without a form gives E_FAIL, which keeps it apart from the STG_E_READFAULT of a
    // stream that ends early.
    EXPECT_EQ(com::ReadVariantFromStream(s, &back, kAllowed, u"test"), E_FAIL);
    EXPECT_EQ(back.vt, VT_EMPTY);
    s->Release();
}

TEST(ServerStreamForms, ObjectsOnlyOfAllowedClasses) {
    RegisterClasses();
    // A null object: 16 zero bytes, read back null.
    IStream* s = Memory();
    ASSERT_EQ(com::WriteObjectToStream(s, TRUE, nullptr), S_OK);
    EXPECT_EQ(Bytes(s), std::string(16, '\0'));
    Rewind(s);
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(com::ReadObjectFromStream(s, IID_IUnknown, reinterpret_cast<void**>(&out), kAllowed, u"test"), S_OK);
    EXPECT_EQ(out, nullptr);
    s->Release();

    // An object: its CLSID in binary layout, then its own data.
    Counter* c = new Counter;
    c->Value() = 0x11223344;
    s = Memory();
    ASSERT_EQ(com::WriteObjectToStream(s, TRUE, c->Identity()), S_OK);
    // The CLSID takes 16 bytes and the value 4, low byte first: 0x11223344 becomes 44 33 22 11.
    EXPECT_EQ(Bytes(s), std::string("\x01\x00\x11\x9A\x33\x33\x44\x44\x85\x55\x66\x66\x77\x77\x88\x01"
                                    "\x44\x33\x22\x11",
                                    20));
    ULARGE_INTEGER size{};
    EXPECT_EQ(com::ObjectPersistSize(c->Identity(), &size), S_OK);
    EXPECT_EQ(size.QuadPart, 20u);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // The pointer is borrowed without AddRef, so v must not be cleared; that would release the
    // reference that c->Release() gives up below.
    v.punkVal = c->Identity();
    EXPECT_EQ(com::VariantPersistSize(&v, &size), S_OK);
    EXPECT_EQ(size.QuadPart, 22u);  // 2 + 16 + the object's 4
    Rewind(s);
    ICounter* back = nullptr;
    ASSERT_EQ(com::ReadObjectFromStream(s, IID_ICounter, reinterpret_cast<void**>(&back), kAllowed, u"test"), S_OK);
    EXPECT_EQ(back->Value(), 0x11223344);
    back->Release();
    s->Release();
    c->Release();

    // A class not on the list, though the class table has it, is not made;
    // the error names the class and the source.
    std::string other("\x02\x00\x11\x9A\x33\x33\x44\x44\x85\x55\x66\x66\x77\x77\x88\x02\0\0\0\0", 20);
    // The refused id is followed by four data bytes, a full Counter, so the refusal cannot stem
    // from a short stream.
    s = Memory(other);
    // The round trip above went through the factory, so the count has to start afresh here.
    g_made = 0;
    out = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(com::ReadObjectFromStream(s, IID_IUnknown, reinterpret_cast<void**>(&out), kAllowed, u"units.uom"),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    // Zero means the list is consulted before the factory runs, not after an object has been made
    // and dropped.
    EXPECT_EQ(g_made, 0);
    IErrorInfo* info = nullptr;
    // GetErrorInfo takes the error object off the thread and hands its reference to the caller,
    // hence the Release below.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(std::u16string(text),
              u"The class {9A110002-3333-4444-8555-666677778802} named in units.uom is not one that may be read here");
    SysFreeString(text);
    info->Release();
    s->Release();
    // A load that fails releases what it made.
    s = Memory(std::string("\x01\x00\x11\x9A\x33\x33\x44\x44\x85\x55\x66\x66\x77\x77\x88\x01\x01", 17));
    // The class is allowed and one of its four value bytes is there, so Counter::Load itself
    // fails. Its status comes through and the result is null.
    out = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(com::ReadObjectFromStream(s, IID_IUnknown, reinterpret_cast<void**>(&out), kAllowed, u"test"),
              STG_E_READFAULT);
    EXPECT_EQ(out, nullptr);
    s->Release();
}

TEST(ServerStreamForms, CopyToAndClone) {
    testsupport::TempDir dir("stream-forms");
    IStream* file = nullptr;
    ASSERT_EQ(com::CreateFileStream(dir.Win("f.bin"), true, &file), S_OK);
    IStream* memory = Memory();
    // Both kinds of stream go through the same steps, so they must agree on positions, counts and
    // statuses.
    for (IStream* s : {memory, file}) {
        ASSERT_EQ(com::WriteWholeStream(s, "0123456789", 10), S_OK);
        LARGE_INTEGER to{};
        to.QuadPart = 2;
        s->Seek(to, STREAM_SEEK_SET, nullptr);
        IStream* clone = nullptr;
        // The clone starts where the original stands, at 2, and from then on moves independently
        // of it.
        ASSERT_EQ(s->Clone(&clone), S_OK);
        // CopyTo of 5 from position 2 of the original.
        IStream* target = Memory("ab");
        LARGE_INTEGER end{};
        // Without this seek the copy would start at position 0 and overwrite "ab".
        target->Seek(end, STREAM_SEEK_END, nullptr);
        ULARGE_INTEGER n{}, read{}, written{};
        n.QuadPart = 5;
        // CopyTo starts at the source's position and advances it: bytes 2 to 6 are copied, leaving
        // the source at 7 with three bytes for the next call.
        ASSERT_EQ(s->CopyTo(target, n, &read, &written), S_OK);
        EXPECT_EQ(read.QuadPart, 5u);
        EXPECT_EQ(written.QuadPart, 5u);
        EXPECT_EQ(Bytes(target), "ab23456");
        // More than is left copies what is left.
        n.QuadPart = 100;
        // Running out of source is still S_OK, so only the read count, 3 of 100, tells the caller
        // about it.
        ASSERT_EQ(s->CopyTo(target, n, &read, &written), S_OK);
        EXPECT_EQ(read.QuadPart, 3u);
        EXPECT_EQ(Bytes(target), "ab23456789");
        target->Release();
        // The clone kept its own position (2) over the same bytes.
        char b[3] = {};
        ULONG got = 0;
        ASSERT_EQ(clone->Read(b, 3, &got), S_OK);
        EXPECT_EQ(std::string(b, 3), "234");
        // The three bytes read moved the clone from 2 to 5, so the X replaces the "5".
        ASSERT_EQ(clone->Write("X", 1, &got), S_OK);  // seen by the original
        s->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        char all[10] = {};
        ASSERT_EQ(s->Read(all, 10, &got), S_OK);
        EXPECT_EQ(std::string(all, 10), "01234X6789");
        clone->Release();
        EXPECT_EQ(s->CopyTo(nullptr, n, nullptr, nullptr), STG_E_INVALIDPOINTER);
    }
    memory->Release();
    // dir is declared first and destroyed last, so the file stream is gone before the directory
    // object is.
    file->Release();
}

}  // namespace

namespace {

constexpr CLSID kNest = {0x9A110004, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x04}};

// Persists a VARIANT, which may hold another of its kind.
class Nest final : public com::Object<IPersistStream> {
public:
    Nest() { VariantInit(&v_); }
    // Clearing v_ releases the Nest inside it, whose destructor does the same, so a chain comes
    // down from the outside in.
    ~Nest() override { VariantClear(&v_); }
    HRESULT GetClassID(CLSID* c) override {
        *c = kNest;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    // Reading recurses through here: ReadVariantFromStream makes a Nest, and its Load calls
    // ReadVariantFromStream again. Load receives only the stream, so the depth cannot be passed
    // along as an argument.
    HRESULT Load(IStream* s) override { return com::ReadVariantFromStream(s, &v_, {kNest}, u"nest"); }
    HRESULT Save(IStream* s, BOOL) override { return com::WriteVariantToStream(s, &v_); }
    HRESULT GetSizeMax(ULARGE_INTEGER* n) override { return com::VariantPersistSize(&v_, n); }

private:
    VARIANT v_;
};

// Objects inside objects: read to 32 levels, refused beyond, so a stream
// cannot run the reader's stack out.
TEST(ServerStreamForms, NestingIsBounded) {
    static const bool once = com::RegisterClass(kNest, u"", [](IUnknown** out) {
        *out = static_cast<IPersistStream*>(new Nest);
        return S_OK;
    });
    (void)once;
    // A level is 2 bytes of VT_UNKNOWN and 16 of CLSID, and its data is simply the next level, so
    // nothing closes it. 32 levels come to 32 * 18 + 2 = 578 bytes.
    auto nested = [](int levels) {
        std::string b;
        for (int i = 0; i < levels; ++i) {
            b += std::string("\x0D\0", 2);
            b += std::string("\x04\x00\x11\x9A\x33\x33\x44\x44\x85\x55\x66\x66\x77\x77\x88\x04", 16);
        }
        return b + std::string("\0\0", 2);  // the innermost: VT_EMPTY
    };
    // 32 and 33 pin the limit from both sides. 5000 levels make a well-formed stream of 90,002
    // bytes that must be refused for its depth alone.
    for (const auto& [levels, expected] : {std::pair{32, S_OK}, std::pair{33, STG_E_READFAULT}, std::pair{5000, STG_E_READFAULT}}) {
        IStream* s = Memory(nested(levels));
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(com::ReadVariantFromStream(s, &v, {kNest}, u"nest"), expected) << levels;
        // After a success v owns the outermost Nest, and through it the whole chain.
        VariantClear(&v);
        s->Release();
        IErrorInfo* info = nullptr;
        // Takes any error object off the thread so that it cannot turn up in a later check.
        if (GetErrorInfo(0, &info) == S_OK) info->Release();
    }
}

}  // namespace

namespace {

// Object records: the count bounds the object's data and lets a reader
// step over it.
TEST(ServerStreamForms, ObjectRecordsCountTheirData) {
    RegisterClasses();
    Counter* c = new Counter;
    c->Value() = 0x0A0B0C0D;
    IStream* s = Memory();
    ASSERT_EQ(com::SaveObject(s, c->Identity(), TRUE), S_OK);
    ASSERT_EQ(com::SaveObject(s, nullptr, TRUE), S_OK);
    // Released before the record is read, so the object that comes back owes its value to the
    // stream alone.
    c->Release();
    const std::string id("\x01\x00\x11\x9A\x33\x33\x44\x44\x85\x55\x66\x66\x77\x77\x88\x01", 16);
    // A record is the CLSID, a four-byte count and the data: 16 + 4 + 4 = 24 bytes. The null
    // object is a zero CLSID with a zero count, 20 bytes.
    EXPECT_EQ(Bytes(s), id + std::string("\x04\0\0\0\x0D\x0C\x0B\x0A", 8) + std::string(20, '\0'));
    Rewind(s);
    ICounter* back = nullptr;
    ASSERT_EQ(com::LoadObject(s, IID_ICounter, reinterpret_cast<void**>(&back), kAllowed, u"log"), S_OK);
    EXPECT_EQ(back->Value(), 0x0A0B0C0D);
    back->Release();
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    // Succeeds only if the first load left the position right behind its record, at 24.
    ASSERT_EQ(com::LoadObject(s, IID_IUnknown, reinterpret_cast<void**>(&none), kAllowed, u"log"), S_OK);
    EXPECT_EQ(none, nullptr);
    s->Release();

    // The count limits what the object may read. With a count of 2, Counter asks for 4 bytes and
    // gets 2, so its Load fails although the stream holds four. A null record has no object to
    // take data, so a count other than zero is refused.
    struct Case {
        const char* what;
        std::string bytes;
        HRESULT expected;
        // For the count of 6 this is 16 + 4 + 6 = 26: the two bytes Counter left unread are
        // stepped over and "tail" comes next.
        ULONGLONG after;  // the stream's position afterwards, when read
    } cases[] = {
        {"a count beyond the stream", id + std::string("\xFF\xFF\xFF\x7F\x01\x02\x03\x04", 8), STG_E_READFAULT, 0},
        {"a count shorter than the object reads", id + std::string("\x02\0\0\0\x01\x02\x03\x04", 8), STG_E_READFAULT, 0},
        {"a count longer than the object reads", id + std::string("\x06\0\0\0\x01\x02\x03\x04\x05\x06", 10) + "tail",
         S_OK, 26},
        {"a null record with a count", std::string(16, '\0') + std::string("\x01\0\0\0\x01", 5), STG_E_READFAULT, 0},
        {"a class not allowed",
         std::string("\x02\x00\x11\x9A\x33\x33\x44\x44\x85\x55\x66\x66\x77\x77\x88\x02\x04\0\0\0\x01\x02\x03\x04", 24),
         REGDB_E_CLASSNOTREG, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        IStream* t = Memory(k.bytes);
        IUnknown* out = nullptr;
        EXPECT_EQ(com::LoadObject(t, IID_IUnknown, reinterpret_cast<void**>(&out), kAllowed, u"log"), k.expected);
        if (k.expected == S_OK) {
            ULARGE_INTEGER at{};
            // A seek by zero from the current position moves nothing and reports where the stream
            // stands.
            t->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at);
            EXPECT_EQ(at.QuadPart, k.after);
            out->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
        t->Release();
        IErrorInfo* info = nullptr;
        if (GetErrorInfo(0, &info) == S_OK) info->Release();
    }
}

}  // namespace
