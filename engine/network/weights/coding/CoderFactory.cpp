/*
 * Turns a coding kind, given as a GUID or as a legacy number, into a new decoder object. Both ways
 * look up a row in one constant table and hand it to Build, which calls the row's factory and
 * attaches the separate stream where the row asks for it. An unknown kind ends in an exception on
 * the create path, but in a null name from FieldCoderKindName.
 */
#include "engine/network/weights/coding/CoderFactory.h"

#include <string>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/Guid.h"
#include "engine/network/weights/coding/ColumnDecoders.h"
#include "engine/network/weights/coding/ShapeDecoders.h"

namespace netcoders {

namespace {

using Factory = std::unique_ptr<CFieldCoder> (*)();

// Gives every decoder class a creating function of the same signature, so that the table can hold
// plain function pointers.
template <class T>
std::unique_ptr<CFieldCoder> Make() {
    return std::make_unique<T>();
}

struct KindRow {
    GUID guid;           // zero for the legacy rows
    std::uint32_t code;  // 0 for the GUID rows
    const char* name;
    Factory make;        // null: no decoder built for the kind
    bool attached;       // handed the separate stream
};

// Lets the table spell the last eight GUID bytes as one number, in reading order. The shift runs
// from 56 down to 0, so the highest byte lands in Data4[0]: 0xA3C3903230C0B589 starts with A3 and
// ends with 89.
constexpr GUID G(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::uint64_t d4) {
    GUID g{d1, d2, d3, {}};
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<unsigned char>(d4 >> (56 - 8 * i));
    return g;
}

// FILE FORMAT: the legacy rows first (zero GUID), then the GUID rows sorted
// by GUID text, so that FindGuid searches the whole table.
const KindRow kRows[] = {
    {{}, 1, "integers", &Make<CDeltaFieldCoder>, false},
    {{}, 2, "symbols", &Make<CSymbolFieldCoderV1>, false},
    {{}, 3, "words", &Make<CMappedFieldCoder>, false},
    {{}, 4, "fixed point", &Make<CFixFieldCoderV1>, false},
    {{}, 5, "frequent words", &Make<CFreqWordFieldCoderV1>, false},
    {{}, 11, "run-length integers", &Make<CRecordPairCoder>, false},
    {{}, 12, "run-length symbols", &Make<CRleSymbolFieldCoderV1>, false},
    {{}, 13, "run-length words", &Make<CRleWordCoderV1>, false},
    {{}, 15, "run-length frequent words", &Make<CRleFreqWordCoderV1>, false},
    {{}, 21, "address ranges", &Make<CRangeFieldCoderV1>, false},
    {{}, 22, "zip pairs", &Make<CZipFieldCoderV1>, false},
    {{}, 71, "points", &Make<CPointFieldCoderV1>, false},
    {{}, 72, "lines", &Make<CLineFieldCoderV1>, false},
    {{}, 73, "lines without start flags", &Make<CPlainLineFieldCoderV1>, false},
    {{}, 202, "separated symbols", &Make<CSepSymbolFieldCoderV1>, true},
    {{}, 272, "separated lines", &Make<CSepLineFieldCoderV1>, true},
    {{}, 273, "separated lines without start flags", &Make<CSepPlainLineFieldCoderV1>, true},
    {{}, 372, "lines with boxes", &Make<CBoxLineFieldCoderV1>, true},
    {{}, 373, "lines with boxes, without start flags", &Make<CBoxPlainLineFieldCoderV1>, true},
    {G(0x0E64875A, 0x36DB, 0x41C6, 0xA3C3903230C0B589ull), 0, "Fix", &Make<CFixFieldCoder>, false},
    {G(0x0EA100F5, 0x6463, 0x4C5C, 0xA2A7006C6CF187EAull), 0, "RleNL32", &Make<CRleNL32FieldCoder>, false},
    {G(0x0F5BEE0B, 0x7929, 0x4836, 0xAE31688FE185842Cull), 0, "Line", &Make<CLineFieldCoder>, false},
    {G(0x32342E11, 0x866E, 0x4AF2, 0x83A9BFCF772DCA71ull), 0, "Zip", &Make<CZipFieldCoder>, false},
    {G(0x6983D415, 0x46F5, 0x4D4C, 0x811A9F5FD6558C14ull), 0, "Range", &Make<CRangeFieldCoder>, false},
    {G(0x8DF92473, 0x4CD6, 0x4BB5, 0xBE239B2B08ED8DBFull), 0, "GenSymbol", &Make<CSymbolFieldCoder>, false},
    {G(0x9710052E, 0x4565, 0x493D, 0xBDCB5273C15C0C4Cull), 0, "NL64", &Make<CRawFieldCoder>, false},
    {G(0xAC7853B4, 0xC7DF, 0x471D, 0x925A21C9D35F96E5ull), 0, "GenRleWord", &Make<CRleWordFieldCoder>, false},
    {G(0xAF2D5381, 0xEEF3, 0x4632, 0xBD25F8BD21F9755Eull), 0, "SepLine", &Make<CSepLineFieldCoder>, true},
    {G(0xB987C269, 0xFDEF, 0x4B90, 0x85C88EDC59F711B9ull), 0, "Point", &Make<CPointFieldCoder>, false},
    {G(0xC05B437A, 0xF77B, 0x4CF9, 0x841DB5A0FF2648D8ull), 0, "GenRleSymbol", &Make<CRleSymbolFieldCoder>, false},
    {G(0xC502389F, 0xF7EA, 0x4F9A, 0xBBED0DF813B4A516ull), 0, "GenSepSymbol", &Make<CSepSymbolFieldCoder>, true},
    {G(0xC682F4E4, 0x5B79, 0x421F, 0xA3CC1CA9632D5044ull), 0, "NL32", &Make<CPackedFieldCoder>, false},
    {G(0xCF0843E2, 0x572B, 0x4934, 0x98EF365150272882ull), 0, "RleNL64", &Make<CRleNL64FieldCoder>, false},
    {G(0xD3B0716B, 0xA9EB, 0x4AC1, 0x84ED2F13F459CCE0ull), 0, "GenFreqWord", &Make<CFreqWordFieldCoder>, false},
    {G(0xDA04F9E9, 0x58D7, 0x451C, 0x8227427819ECE1DAull), 0, "GenWord", &Make<CMappedFieldCoderB>, false},
    {G(0xF247BC09, 0x278F, 0x4D3B, 0xA46E87781219948Eull), 0, "GenRleFreqWord", &Make<CRleFreqWordFieldCoder>, false},
    {G(0xF782AFFD, 0x58A7, 0x4F88, 0xB9208C51296B9916ull), 0, "BBox", &Make<CBoxLineFieldCoder>, true},
};
// Counted from the array, so a new row needs no change here. A new GUID row must still go in at
// its sorted place, since FindGuid depends on the order.
constexpr int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);

bool IsZero(const GUID& g) {
    static const GUID zero{};
    return CompareGuidText(g, zero) == 0;
}

// The zero GUID is turned away before the search: all legacy rows carry it, so a search could
// return one of them for a kind that names nothing.
const KindRow* RowOf(const GUID& kind) {
    if (IsZero(kind)) return nullptr;
    const int i = FindGuid(kind, kRows, kRowCount, [](const KindRow& r) -> const GUID& { return r.guid; });
    return i < 0 ? nullptr : &kRows[i];
}

// Scans in order, as the codes take no part in the sorting. The GUID rows all have code 0; testing
// for a zero GUID as well keeps code 0 from matching the first of them.
const KindRow* RowOf(std::uint32_t code) {
    for (const KindRow& r : kRows)
        if (IsZero(r.guid) && r.code == code) return &r;
    return nullptr;
}

// Never returns, which is why Build can use the row right after its checks. The text is widened
// character by character, which is enough for the ASCII names, digits and GUID text put into it.
[[noreturn]] void NotFound(const std::string& what) {
    const std::string text = "column decoder not found: " + what;
    const std::u16string wide(text.begin(), text.end());
    ThrowIMException(-9, wide.c_str());
}

// The 40 characters leave room for the 36 of a GUID's text and the terminator; the braces are
// added outside the buffer.
std::string GuidText(const GUID& g) {
    char buffer[40];
    GuidToText(g, buffer, sizeof buffer);
    return std::string("{") + buffer + "}";
}

// what() names the coding in the error (made only on failure).
template <class What>
std::unique_ptr<CFieldCoder> Build(const KindRow* row, What what, CBitStream* separate) {
    if (!row) NotFound(what());
    // A row may name a kind without having a factory. The error then carries the row's name too,
    // which tells a known kind from an unknown one.
    if (!row->make) NotFound(what() + " (" + row->name + ", not built)");
    std::unique_ptr<CFieldCoder> coder = row->make();
    // The cast is not checked at run time, so attached may be true only in rows whose class
    // derives from CSeparatedFieldCoder. The stream is attached before the decoder is handed out,
    // ahead of the caller's SetStream and Begin.
    if (row->attached) static_cast<CSeparatedFieldCoder&>(*coder).Attach(separate);
    return coder;
}

}  // namespace

// The lambda refers to kind by reference, which holds because Build calls it, if at all, before
// returning.
std::unique_ptr<CFieldCoder> CreateFieldCoderByGuid(const GUID& kind, CBitStream* separate) {
    return Build(RowOf(kind), [&] { return GuidText(kind); }, separate);
}

// Code 7 has no row, for example, so it raises "column decoder not found: code 7".
std::unique_ptr<CFieldCoder> CreateFieldCoderByCode(std::uint32_t code, CBitStream* separate) {
    return Build(RowOf(code), [&] { return "code " + std::to_string(code); }, separate);
}

// Returns a string literal from the table, so the caller has nothing to free and the pointer stays
// valid. The zero GUID gives null, like an unknown one.
const char* FieldCoderKindName(const GUID& kind) {
    const KindRow* r = RowOf(kind);
    return r ? r->name : nullptr;
}

// Gives the bare name, such as "integers" for code 1, and null for code 0.
const char* FieldCoderKindName(std::uint32_t code) {
    const KindRow* r = RowOf(code);
    return r ? r->name : nullptr;
}

}  // namespace netcoders
