/*
 * Checks how formatters, created from a logical type GUID, turn decoded blocks into output rows
 * and how they store their own settings. Most tests follow one path: Make builds the formatter,
 * the settings and the binding are applied, and then either Format converts a hand-made block or
 * Spec writes the stored description. Output rows lie one stride apart, and when the block has
 * nulls, one null byte per row follows the last row. Settings must be in place before Format or
 * Spec is called, since both work from the formatter's current state. Refusals matter as much as
 * results: blocks of the wrong kind, short blocks, misplaced bindings and cut descriptions must
 * all be turned down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/Decompressor/lineCompr.h"
#include "engine/core/io/Coding.h"
#include "engine/core/values/Guid.h"
#include "engine/table/Formatters.h"
#include "tests/engine/table/TableTestUtil.h"

namespace {

using namespace kvodb_utils;
using namespace tabletest;

// Formatters are given back through Release(), not delete, so a plain unique_ptr would end them
// the wrong way.
struct Releaser {
    void operator()(ICdfFormatter9x0* f) const {
        if (f) f->Release();
    }
};
using FormatterPtr = std::unique_ptr<ICdfFormatter9x0, Releaser>;

// The result owns the formatter. For a GUID outside the type table the factory returns null, so
// the pointer is then empty and must not be dereferenced.
FormatterPtr Make(const char* guid, int version = 0x200, int codePage = 1252) {
    const GUID g = ParseGuidText(guid);
    return FormatterPtr(CreateCdfFormatterByType(version, &g, codePage));
}

constexpr const char* kI32 = "{83C74306-B871-433E-AFE0-9F904D44C555}";
constexpr const char* kStrStr = "{311007F4-40B6-418C-8F8C-AB0C96795C94}";
constexpr const char* kShape32 = "{846CDCA3-4144-4160-A6D3-E1C8D3C343CF}";
constexpr const char* kBlob = "{2D4B7961-D8D2-4AF4-8EC9-9EE0A1108795}";

// The size is asked for first because WriteSpecInfo gets only a bare pointer and relies on the
// buffer being large enough. Writing can also change the formatter's flags, as the blob test
// shows.
std::vector<std::uint8_t> Spec(ICdfFormatter9x0* f) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(f->GetSpecInfoSize()));
    f->WriteSpecInfo(b.data());
    return b;
}

TEST(Formatters, TypeTable) {
    const GUID unknown = Guid(0x12345678, 1);
    EXPECT_EQ(CreateCdfFormatterByType(0x200, &unknown, 1252), nullptr);
    EXPECT_EQ(LogicalTypeCode(unknown), 0);
    // This type tells the two codes apart: the table's code is 3, while the formatter made for it
    // reports 7.
    const GUID i64str = ParseGuidText("{26232914-6E3E-4518-A33E-317B4F2E6A4A}");
    EXPECT_EQ(LogicalTypeCode(i64str), 3);
    EXPECT_EQ(Make("{26232914-6E3E-4518-A33E-317B4F2E6A4A}")->GetType(), 7);
    // Every row is found by its own GUID.
    for (int i = 0; i < LogicalTypeCount(); ++i) EXPECT_EQ(FindLogicalType(LogicalTypeGuid(i)), i);
}

TEST(Formatters, GuidTexts) {
    const GUID a = ParseGuidText("311007F4-40B6-418C-8F8C-AB0C96795C94");
    EXPECT_EQ(a.Data1, 0x311007F4u);
    EXPECT_EQ(a.Data4[7], 0x94);
    // The last hyphen sits one place too far right, so the text has the right length and
    // characters but the wrong shape. The parser answers with a zero Data1 instead of a partly
    // read GUID.
    const GUID moved = ParseGuidText("{311007F4-40B6-418C8-F8C-AB0C96795C94}");
    EXPECT_EQ(moved.Data1, 0u);
    // The longer form needs 38 characters and a terminator, so 40 bytes are enough. Without braces
    // the hyphens go as well, which leaves 32 digits.
    char text[40];
    PrintGuidText(a, true, text, sizeof text);
    EXPECT_STREQ(text, "{311007f4-40b6-418c-8f8c-ab0c96795c94}");
    PrintGuidText(a, false, text, sizeof text);
    EXPECT_STREQ(text, "311007f440b6418c8f8cab0c96795c94");
}

TEST(Formatters, Int32BlockIsTakenOver) {
    auto f = Make(kI32);
    CDecodedBlock in, out;
    in.valueKind = 2;
    in.rowCount = 3;
    in.stride = 4;
    const std::int32_t v[3] = {1, -2, 3};
    in.values = decore::block_t(v, sizeof v);
    ASSERT_TRUE(f->Format(&in, &out));
    EXPECT_EQ(out.valueKind, 2);
    ASSERT_EQ(out.values.GetSize(), sizeof v);
    EXPECT_EQ(std::memcmp(out.values.GetData(), v, sizeof v), 0);
    // Stride and size still suit an int32 here, so the refusal can only come from the value kind.
    in.valueKind = 6;
    EXPECT_FALSE(f->Format(&in, &out));
}

TEST(Formatters, StringCompatibility) {
    auto a = Make(kStrStr), b = Make(kStrStr);
    CTextSettings s;
    s.codePage = 1251;
    // Only b leaves the default settings, so the code page is the one difference that the reason
    // can name.
    b->SetTextSettings(s);
    EXPECT_EQ(a->IsCompatible(b.get()), -1);
    EXPECT_EQ(std::u16string(a->GetReason()), u"different codePages");
    // The second comparison on the same object must also clear the reason left by the first, or a
    // caller would read a stale text after a match.
    auto c = Make(kStrStr);
    EXPECT_EQ(a->IsCompatible(c.get()), 0);
    EXPECT_EQ(std::u16string(a->GetReason()), u"");
}

TEST(Formatters, ShapeGridPoints) {
    auto f = Make(kShape32);
    CShapeSettings s;
    s.shapeType = 8;  // multipoint
    s.gridSize = 0.5;
    s.xShift = 100;
    s.yShift = 200;
    f->SetShapeSettings(s);
    auto shapes = std::make_unique<CDecodedShapes>();
    decore::shp_t shape;
    // Three points of 16 bytes each, with an 8-byte slot for x and one for y. The grid value goes
    // into the first four bytes of its slot, and Format replaces the slot with a double.
    shape.Create(8, 3, 0, 0);
    BYTE* p = shape.GetPoints();
    decore::StoreInt32(p, 3);
    decore::StoreInt32(p + 8, -4);
    // A real grid value -1 is a coordinate, not the empty point.
    decore::StoreInt32(p + 16, -1);
    decore::StoreInt32(p + 24, 7);
    // The empty marker fills all eight bytes of a slot, while a grid value is stored in four. That
    // is what keeps it apart from the -1 above.
    decore::StoreUInt64(p + 32, kEmptyGrid32);
    decore::StoreUInt64(p + 40, kEmptyGrid32);
    shapes->shapes.push_back(shape);
    CDecodedBlock in, out;
    in.valueKind = 8;
    in.rowCount = 1;
    in.extraStore = std::move(shapes);
    ASSERT_TRUE(f->Format(&in, &out));
    // The shapes travel in extraStore, not in values, and are held there through a base pointer.
    // The cast gives null if the formatter stored something else, and the assertion then stops
    // before the pointer is used.
    auto* got = dynamic_cast<CDecodedShapes*>(out.extraStore.get());
    ASSERT_NE(got, nullptr);
    const BYTE* q = got->shapes[0].GetPoints();
    // Each coordinate is grid value times grid size plus shift: 3 * 0.5 + 100 = 101.5, and for y
    // -4 * 0.5 + 200 = 198. The value -1 gives 99.5 in the same way.
    EXPECT_EQ(decore::LoadDouble(q), 101.5);
    EXPECT_EQ(decore::LoadDouble(q + 8), 198.0);
    EXPECT_EQ(decore::LoadDouble(q + 16), 99.5);
    EXPECT_EQ(decore::LoadDouble(q + 24), 203.5);
    // The empty coordinate is a NaN, which equals nothing, itself included, so its bits are
    // compared instead of its value.
    EXPECT_EQ(decore::LoadUInt64(q + 32), 0x7FFF000000000000ull);
    EXPECT_EQ(decore::LoadUInt64(q + 40), 0x7FFF000000000000ull);
}

TEST(Formatters, ShapeCompatibilityChecksTheGridFirst) {
    auto a = Make(kShape32), b = Make(kShape32);
    CShapeSettings s;
    s.gridSize = 1;
    a->SetShapeSettings(s);
    // b now differs from a in both grid size and shift. The reason holds one difference only, so
    // naming the grid shows that it is compared before the shift.
    s.gridSize = 2;
    s.xShift = 5;
    b->SetShapeSettings(s);
    EXPECT_EQ(a->IsCompatible(b.get()), -1);
    EXPECT_EQ(std::u16string(a->GetReason()), u"different gridSize (XY)");
}

TEST(Formatters, V2ShapeWritesTheGeometryKind) {
    auto f = Make(kShape32, 0x200);
    CShapeSettings s;
    s.shapeType = 15;  // polygon with Z and M: no Z or M section in V2
    s.gridSize = 0.25;
    f->SetShapeSettings(s);
    const auto spec = Spec(f.get());
    // flags | GUID | kind | count1 | count2 | 4 doubles | 4 int32
    ASSERT_EQ(spec.size(), 1u + 16 + 1 + 1 + 1 + 32 + 16);
    EXPECT_EQ(spec[0], 0x12);
    // The kind follows one flags byte and 16 GUID bytes, hence index 17.
    EXPECT_EQ(spec[17], 51);
    auto v9 = Make(kShape32, 0x900);
    v9->SetShapeSettings(s);
    const auto spec9 = Spec(v9.get());
    // Type word as a vluint7, then Z (2 doubles, 2 int64: flags bit 5) and M.
    EXPECT_EQ(spec9.size(), 1u + 16 + 1 + 1 + 1 + 32 + 16 + 32 + 16);
    // 0x32 is the 0x12 of the older version plus 0x20, the bit that announces the Z section.
    EXPECT_EQ(spec9[0], 0x32);
}

TEST(Formatters, BlobWritesOnlyTheNullFlag) {
    auto f = Make(kBlob);
    const GUID phys = Guid(0xABCDEF01, 3);
    f->SetBinding(true, 8, phys, 0);  // flags 5: offset and null value
    // This has to be read before Spec is called, because writing the description changes the
    // flags.
    EXPECT_EQ(f->GetFlags(), 5);
    const auto spec = Spec(f.get());
    // One flags byte and the 16 GUID bytes: the offset 8 set above takes no room in the
    // description.
    ASSERT_EQ(spec.size(), 17u);
    EXPECT_EQ(spec[0], 4);
    EXPECT_EQ(ReadGuidLE(spec.data() + 1).Data1, phys.Data1);
    // Writing drops the offset bit from the formatter itself, not only from the bytes, so 5 has
    // become 4.
    EXPECT_EQ(f->GetFlags(), 4);
}

// Every family binds what it wrote.
TEST(Formatters, SpecInfoRoundTrips) {
    const char* types[] = {kI32, "{3638D945-EDB6-4602-8209-04F9D9D156F6}", kStrStr, "{850B72FE-5423-4BA1-8353-F36F7182AFA7}",
                           kShape32, "{3BF4F155-082C-48AA-A911-E66AB9AE6CDC}", "{F688983C-CEC0-4625-BF17-F68AD1405B05}",
                           "{2BD7759E-4088-4221-B9C6-E8F48CF716DC}", "{84E83FB7-C8A5-48F2-96A2-4C412159FF30}"};
    for (int version : {0x200, 0x900}) {
        for (const char* t : types) {
            SCOPED_TRACE(t);
            // Each type receives the settings of all families, including those foreign to it. One
            // sequence of calls thus serves the whole list, and a setter that does not concern a
            // type must do no harm.
            auto f = Make(t, version);
            f->SetBinding(true, 4, Guid(0x77, 9), 31);
            f->SetNullValue(-5, -1);
            f->SetNullValue(2.5);
            CTextSettings ts;
            ts.codePage = 1251;
            ts.maxSize = 12;
            ts.hasNullValue = true;
            ts.nullValue = 0x4142;
            ts.justification = 1;
            ts.before = ' ';
            f->SetTextSettings(ts);
            CShapeSettings ss;
            ss.shapeType = 13;
            ss.gridSize = 0.001;
            ss.xmax = 77;
            ss.gridSizeZ = 0.5;
            ss.zmax = 9;
            f->SetShapeSettings(ss);
            CRasterSettings rs;
            rs.kind = 1;
            rs.text = u"tile";
            rs.block = decore::block_t("abc", 3);
            f->SetRasterSettings(rs);
            const auto spec = Spec(f.get());
            auto g = Make(t, version);
            const BYTE* cursor = spec.data();
            std::uint32_t left = static_cast<std::uint32_t>(spec.size());
            // Bind moves the cursor and counts left down as it reads. Zero bytes left proves that
            // it consumed exactly what was written, and a result of 0 means success.
            ASSERT_EQ(g->Bind(&cursor, &left, nullptr), 0);
            EXPECT_EQ(left, 0u);
            // Writing again from the bound copy must give the same bytes, so a setting that is
            // stored but lost in Bind shows up here without a getter for it.
            EXPECT_EQ(Spec(g.get()), spec);
            CColumnInfo a, b;
            f->GetColumnInfo(&a);
            g->GetColumnInfo(&b);
            EXPECT_EQ(a.width, b.width);
            EXPECT_EQ(a.nullValue.i, b.nullValue.i);
            // Every truncated prefix fails cleanly.
            for (std::size_t n = 0; n < spec.size(); ++n) {
                // A new formatter for each prefix keeps a half-finished Bind from influencing the
                // next one.
                auto h = Make(t, version);
                const BYTE* c2 = spec.data();
                // Only the count is shortened; the bytes behind it are still there and valid. A
                // Bind that ignored the count would therefore succeed and fail this test. The
                // message is the same whichever field the cut falls in.
                std::uint32_t l2 = static_cast<std::uint32_t>(n);
                EXPECT_EQ(ThrownText([&] { h->Bind(&c2, &l2, nullptr); }), "readVluint7: end of file") << n;
            }
        }
    }
}

}  // namespace

namespace {

// A text block as the string decoders give it: records, then the texts.
kvodb_utils::CDecodedBlock TextBlock(const std::vector<std::u16string>& texts, const std::vector<bool>& nulls) {
    using namespace kvodb_utils;
    // Each row takes a 16-byte record, and each text takes its units plus a terminator: "ab" and
    // "c" need 32 + 6 + 4 = 42 bytes.
    std::size_t bytes = texts.size() * 16;
    for (const auto& t : texts) bytes += (t.size() + 1) * 2;
    CDecodedBlock b;
    b.valueKind = 7;
    b.stride = 16;
    b.rowCount = static_cast<int>(texts.size());
    b.values = decore::block_t(static_cast<std::uint32_t>(bytes));
    BYTE* base = b.values.GetWritableData();
    std::memset(base, 0, bytes);
    BYTE* text = base + texts.size() * 16;
    for (std::size_t r = 0; r < texts.size(); ++r) {
        // The record starts with the text's length in bytes, terminator included, so an empty text
        // has length 2. Length 0 is left for null rows, which keeps the two apart.
        const std::int32_t len = nulls[r] ? 0 : static_cast<std::int32_t>((texts[r].size() + 1) * 2);
        const BYTE* data = text;
        std::memcpy(base + r * 16, &len, 4);
        // The record holds an absolute address inside the block's own buffer at offset 8, so the
        // buffer must not move once the records are written.
        std::memcpy(base + r * 16 + 8, &data, sizeof data);
        std::memcpy(text, texts[r].data(), texts[r].size() * 2);
        // A null row's text keeps its place too, since the size computed above counted it.
        text += (texts[r].size() + 1) * 2;
        if (nulls[r]) b.flags |= kBlockHasNulls;
    }
    // Closes the write access opened by GetWritableData; the tests that patch a block later do the
    // same after their change.
    b.values.EndWrite();
    return b;
}

// Wide texts, neither cased nor padded: each slot holds the text, cut at
// the maximum length and at the end of its record, then zeros to its end.
TEST(Formatters, WideTextSlotsHoldTheTextThenZeros) {
    using namespace kvodb_utils;
    // maxLength counts UTF-16 units, and 0 sets no limit. A cut row has only its stored length
    // shortened, so the rest of its text stays in the buffer behind it.
    struct Case {
        int maxLength;
        std::vector<std::u16string> texts;
        int cutRow, cutUnits;  // a record that ends after cutUnits of its text (no terminator), or -1
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {4, {u"Tipperary", u"Ennis", u"", u"ab"}, -1, 0, {u"Tipp", u"Enni", u"", u"ab"}},
        {0, {u"ABCDEFGHIJK", u"xy"}, -1, 0, {u"ABCDEFGHIJK", u"xy"}},
        {0, {u"abcdefgh", u"ij"}, 0, 3, {u"abc", u"ij"}},
        {0, {u"abcdefghijk", u"l"}, 0, 8, {u"abcdefgh", u"l"}},
        {0, {u"abcdefghijk", u"l"}, 0, 5, {u"abcde", u"l"}},
    };
    for (const Case& c : cases) {
        // The number identifies the case: 83 is the eight-unit text cut after 3, and 118 is the
        // eleven-unit text cut after 8.
        SCOPED_TRACE(static_cast<int>(c.texts[0].size()) * 10 + c.cutUnits);
        auto f = Make(kStrStr, 0x900, 1023);
        f->SetBinding(false, 0, Guid(1, 1), c.maxLength);
        CDecodedBlock in = TextBlock(c.texts, std::vector<bool>(c.texts.size(), false)), out;
        if (c.cutRow >= 0) {
            // Units become bytes without a terminator: 3 units give length 6. The letters after
            // them are still in the block, so a formatter that looked for the terminator instead
            // would copy too much.
            const std::int32_t len = 2 * c.cutUnits;
            std::memcpy(in.values.GetWritableData() + 16 * c.cutRow, &len, 4);
            in.values.EndWrite();
        }
        ASSERT_TRUE(f->Format(&in, &out));
        // The stride follows the longest text left after cutting, not the longest input: "Tipp"
        // gives (4 + 1) * 2 = 10 bytes, although "Tipperary" came in.
        std::size_t longest = 0;
        for (const auto& e : c.expected) longest = std::max(longest, e.size());
        ASSERT_EQ(out.stride, static_cast<int>((longest + 1) * 2));
        const BYTE* v = out.values.GetData();
        for (std::size_t r = 0; r < c.expected.size(); ++r) {
            // Comparing the whole slot, not just the text, also catches leftover bytes after the
            // terminator.
            std::vector<BYTE> slot(static_cast<std::size_t>(out.stride), 0);
            std::memcpy(slot.data(), c.expected[r].data(), c.expected[r].size() * 2);
            EXPECT_EQ(std::vector<BYTE>(v + r * slot.size(), v + (r + 1) * slot.size()), slot) << "row " << r;
        }
    }
}

TEST(Formatters, TextRecords) {
    using namespace kvodb_utils;
    auto str = Make(kStrStr, 0x200, 1023);
    CDecodedBlock in = TextBlock({u"Dublin", u"", u"Cork"}, {false, true, false}), out;
    ASSERT_TRUE(str->Format(&in, &out));
    ASSERT_GT(out.stride, 0);
    const BYTE* v = out.values.GetData();
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v)), u"Dublin");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v + 2 * out.stride)), u"Cork");
    ASSERT_TRUE(out.flags & kBlockHasNulls);
    // Null bytes start after the three rows, so row 1's byte is at 3 * stride + 1.
    EXPECT_EQ(v[3 * out.stride + 1], 1);
    EXPECT_EQ(v[3 * out.stride], 0);
    // Texts parsed as numbers: CStrI32 and CStrDbl.
    auto i32 = Make("{452B340D-AFE1-4FA7-AB2E-38D0D9CADE05}", 0x200, 1023);
    // Parsing skips the leading spaces and stops at the first character that is no digit, so "
    // -42x" gives -42.
    CDecodedBlock nums = TextBlock({u"  -42x", u"7", u""}, {false, false, true}), o2;
    ASSERT_TRUE(i32->Format(&nums, &o2));
    EXPECT_EQ(decore::LoadInt32(o2.values.GetData()), -42);
    EXPECT_EQ(decore::LoadInt32(o2.values.GetData() + 4), 7);
    // Three rows of four bytes come first, so the null byte of row 2 is at 12 + 2.
    EXPECT_EQ(o2.values.GetData()[12 + 2], 1);
    auto dbl = Make("{61C94F03-60A1-46A5-A04E-4D2646B45185}", 0x200, 1023);
    CDecodedBlock d = TextBlock({u"2.5e1"}, {false}), o3;
    ASSERT_TRUE(dbl->Format(&d, &o3));
    EXPECT_EQ(decore::LoadDouble(o3.values.GetData()), 25.0);
    // A record pointing outside its block is a null row, not a read.
    CDecodedBlock bad = TextBlock({u"x"}, {false}), o4;
    // The address of the block object itself is real memory but lies outside the value buffer. The
    // record's length stays valid, so only a check of the pointer can reject the row.
    const BYTE* wild = reinterpret_cast<const BYTE*>(&bad);
    std::memcpy(bad.values.GetWritableData() + 8, &wild, sizeof wild);
    bad.values.EndWrite();
    ASSERT_TRUE(str->Format(&bad, &o4));
    EXPECT_TRUE(o4.flags & kBlockHasNulls);
}

}  // namespace

namespace {

// Fixed-width conversions over one family harness: {type, input kind,
// stride, input bytes} -> output bytes per row and null bytes.
TEST(Formatters, FixedWidthConversions) {
    using namespace kvodb_utils;
    // Appends the memory of each argument in order, so the argument types fix the layout and must
    // be spelled out exactly.
    auto bytesOf = [](auto... v) {
        std::vector<std::uint8_t> b;
        (b.insert(b.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + sizeof v), ...);
        return b;
    };
    struct Case {
        const char* type;
        int kind, stride, rows;
        std::vector<std::uint8_t> in;
        bool nulls;
        std::vector<std::uint8_t> want;
    };
    // The int16 case keeps the low 16 bits: 70000 - 65536 = 4464. The kind 12 case takes the first
    // number of each pair, 5 and 7. The kind 9 case joins its two parts as -2 * 1000 + 999 =
    // -1001. Input nulls are two-byte words in the kind 12 case and single bytes in the kind 9
    // case, but the output has one byte per row in both.
    const Case cases[] = {
        {"{7674EA54-B2B0-4363-B0DB-A4A00B8EFF17}", 2, 4, 2, bytesOf(std::int32_t{70000}, std::int32_t{-2}), false,
         bytesOf(std::int16_t{4464}, std::int16_t{-2})},
        {kI32, 12, 8, 2, bytesOf(std::int32_t{5}, std::int32_t{6}, std::int32_t{7}, std::int32_t{8}, std::uint16_t{0}, std::uint16_t{1}),
         true, bytesOf(std::int32_t{5}, std::int32_t{7}, std::uint8_t{0}, std::uint8_t{1})},
        {"{DF080BCA-A805-4A58-B675-A7375EE56966}", 6, 8, 1, bytesOf(0.5), false, bytesOf(0.5f)},
        {"{F688983C-CEC0-4625-BF17-F68AD1405B05}", 9, 16, 2,
         bytesOf(std::int64_t{-2}, std::int32_t{999}, std::int32_t{0}, std::int64_t{0}, std::int32_t{0}, std::int32_t{0}, std::uint8_t{0}, std::uint8_t{1}),
         true, bytesOf(std::int64_t{-1001}, std::int64_t{0}, std::uint8_t{0}, std::uint8_t{1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto f = Make(c.type, 0x900);
        CDecodedBlock in, out;
        in.valueKind = c.kind;
        in.stride = c.stride;
        in.rowCount = c.rows;
        in.flags = c.nulls ? kBlockHasNulls : 0;
        in.values = decore::block_t(c.in.data(), static_cast<std::uint32_t>(c.in.size()));
        ASSERT_TRUE(f->Format(&in, &out));
        ASSERT_EQ(out.values.GetSize(), c.want.size());
        EXPECT_EQ(std::vector<std::uint8_t>(out.values.GetData(), out.values.GetData() + c.want.size()), c.want);
        // A block too short for its rows is refused, not read past.
        in.values = decore::block_t(c.in.data(), static_cast<std::uint32_t>(c.in.size() - 1));
        if (c.kind != 2) {
            EXPECT_FALSE(f->Format(&in, &out));
        }
    }
}

}  // namespace

namespace {

using namespace kvodb_utils;

TEST(Formatters, BindingMustFitTheDecodedRow) {
    struct Case {
        const char* type;
        int offset;
        CdfKind coding;
        bool fits;
    };
    // A binding fits when its offset is not negative and offset plus value size stays within the
    // decoded row. With Zip, 4 + 4 = 8 just fits and 8 + 4 = 12 does not; with Time, 4 + 12 = 16
    // fits and 8 + 12 = 20 does not.
    const Case cases[] = {
        {kI32, 0, CdfKind::NL32, true},
        {kI32, 4, CdfKind::NL32, false},  // past a 4-byte row
        {kI32, 4, CdfKind::Zip, true},    // the second number of a pair
        {kI32, 8, CdfKind::Zip, false},
        {kI32, 12, CdfKind::Range, true},
        {kI32, -4, CdfKind::Range, false},
        {"{3638D945-EDB6-4602-8209-04F9D9D156F6}", 4, CdfKind::NL64, false},  // 8 bytes from 4 in an 8-byte row
        {"{F688983C-CEC0-4625-BF17-F68AD1405B05}", 4, CdfKind::Time, true},   // 12 of 16 bytes
        {"{F688983C-CEC0-4625-BF17-F68AD1405B05}", 8, CdfKind::Time, false},
        {kStrStr, -4, CdfKind::NL32, false},
        {kStrStr, 0, CdfKind::Word, true},
        {kShape32, 100, CdfKind::Line, true},  // shapes read no offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " @" + std::to_string(c.offset) + " " + CompressionKindOf(c.coding).name);
        auto f = Make(c.type, 0x900);
        f->SetBinding(false, c.offset, Guid(1, 1), 0);
        EXPECT_EQ(FormatterBindingFits(f.get(), CompressionKindOf(c.coding)), c.fits);
    }
    // Format refuses such a binding instead of reading outside the block.
    const std::int32_t v[2] = {1, 2};
    // The block is 8 bytes long. At offset 4, row 1 would read bytes 8 to 11, past its end; at
    // offset -4, row 0 would read before its start.
    for (const char* type : {kI32, kStrStr}) {
        for (int offset : {4, -4}) {
            SCOPED_TRACE(std::string(type) + " @" + std::to_string(offset));
            auto f = Make(type);
            f->SetBinding(false, offset, Guid(1, 1), 0);
            CDecodedBlock in, out;
            in.valueKind = 2;
            in.rowCount = 2;
            in.stride = 4;
            in.values = decore::block_t(v, sizeof v);
            EXPECT_FALSE(f->Format(&in, &out));
        }
    }
}

TEST(Formatters, JustifiedTextsArePaddedNoFurtherThanTheStoredSize) {
    auto f = Make(kStrStr, 0x900, 1023);
    CTextSettings s;
    s.maxSize = 16;  // eight UTF-16 units
    s.justification = 2;
    s.after = u'.';
    f->SetTextSettings(s);
    // The binding allows a huge length, so padding to it would ask for a row of about 200 MB. The
    // stored size has to win.
    f->SetBinding(false, 0, Guid(1, 1), 100000000);
    CDecodedBlock in = TextBlock({u"ab", u"cdef"}, {false, false}), out;
    ASSERT_TRUE(f->Format(&in, &out));
    // Eight units and a terminator: (8 + 1) * 2 = 18 bytes.
    EXPECT_EQ(out.stride, 18);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.values.GetData())), u"ab......");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.values.GetData() + out.stride)), u"cdef....");
}


// Case modes (flags bits 8-10) and both justifications, row by row: each
// row's text is cased and padded on its own.
TEST(Formatters, TextsAreCasedAndPaddedRowByRow) {
    struct Case {
        int flags;
        int justification;
        std::u16string first, second;
    };
    // 0x100 gives upper case, 0x200 lower case, 0x300 a capital at the start of the text, 0x400
    // one at the start of each word, and 0x700 swaps the case. Justification 1 pads in front and 2
    // behind.
    const Case cases[] = {
        {0x100, 0, u"AB CD", u"EFG"},       {0x200, 0, u"ab cd", u"efg"},     {0x300, 0, u"Ab cd", u"Efg"},
        {0x400, 0, u"Ab Cd", u"Efg"},       {0x700, 0, u"aB cD", u"EfG"},     {0x100, 1, u"AB CD", u"..EFG"},
        {0x400, 2, u"Ab Cd", u"Efg**"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags + c.justification);
        auto made = Make(kStrStr, 0x900, 1023);
        CTextSettings ts;
        // Ten bytes are five units, so "aB cD" fills its slot and only "EfG" receives two fill
        // characters.
        ts.maxSize = 10;
        ts.justification = c.justification;
        ts.before = u'.';
        ts.after = u'*';
        made->SetTextSettings(ts);
        made->SetBinding(false, 0, Guid(1, 1), 5);
        // The same field with the case flags in its stored description.
        std::vector<std::uint8_t> spec = Spec(made.get());
        std::uint32_t used = 0;
        // The flags are the first value of the description. OR keeps the bits that say which
        // fields follow; losing them would make the rest unreadable.
        const std::uint64_t flags = decore::GetVluint7(spec.data(), static_cast<std::uint32_t>(spec.size()), &used) | c.flags;
        BYTE head[10];
        const int n = decore::PutVluint7(flags, head);
        // The new flags may take more bytes than the old ones, because bits 8 to 10 do not fit
        // into a single vluint7 byte. The old head is therefore removed and the new one inserted,
        // not overwritten in place.
        spec.erase(spec.begin(), spec.begin() + used);
        spec.insert(spec.begin(), head, head + n);
        CLogicalFieldDescription desc;
        desc.logicalType = ParseGuidText(kStrStr);
        // The description points into spec, so it is filled in only after the insert, which may
        // move the vector's memory.
        desc.specInfo = spec.data();
        desc.specInfoCapacity = desc.specInfoSize = static_cast<std::int32_t>(spec.size());
        FormatterPtr f(CreateCdfFormatter(0x900, &desc, 1023, nullptr));
        ASSERT_NE(f, nullptr);
        CDecodedBlock in = TextBlock({u"aB cD", u"EfG"}, {false, false}), out;
        ASSERT_TRUE(f->Format(&in, &out));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.values.GetData())), c.first);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.values.GetData() + out.stride)), c.second);
    }
}

}  // namespace
