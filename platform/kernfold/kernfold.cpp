/*
 * Supplies a string class, path and list helpers, stream records and unit conversion on top of the
 * Win32 and COM layer. Strings hold UTF-16 and are stored as a unit count followed by the units.
 * Stream values pass through ByteWriter and ByteReader and end in KfStreamWrite and KfStreamRead,
 * which turn a short transfer into an error. SaveObject and LoadObject build on these and must
 * agree on one order: class id, record version, then the object's own state.
 */
#include "platform/kernfold/kernfold.h"

#include <cstdarg>
#include <cstring>

#include "platform/com/classes.h"
#include "platform/win32/bstr.h"
#include "platform/win32/bytes.h"
#include "platform/win32/files.h"
#include "platform/win32/format.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"

namespace kf {

namespace {

char16_t Lower(char16_t c) {
    // Covers ASCII and the Latin-1 capitals, which lie 32 below their small letters: 0xC9 becomes
    // 0xE9. 0xD7 is the multiplication sign and has no small form. Letters beyond Latin-1 stay as
    // they are.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    return c;
}

// The bytes left after the stream's position.
HRESULT BytesLeft(IStream* stream, ULONGLONG& left) {
    ULARGE_INTEGER pos{};
    LARGE_INTEGER zero{};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &pos);
    if (FAILED(hr)) return hr;
    STATSTG st{};
    hr = stream->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    // A position at or past the end gives 0 instead of wrapping around.
    left = st.cbSize.QuadPart > pos.QuadPart ? st.cbSize.QuadPart - pos.QuadPart : 0;
    return S_OK;
}

// Declared here because String::Write uses it ahead of its definition further down.
HRESULT WriteCoded(IStream* stream, const win32::ByteWriter& w);

}  // namespace

String::String(std::string_view narrow) : text_(win32::Utf16FromUtf8(narrow)) {}

String String::Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Counting consumes an argument list, so it works on a copy and args stays fresh for the
    // formatting.
    va_copy(copy, args);
    const int n = _vscwprintf(format, copy);
    va_end(copy);
    std::u16string out;
    if (n > 0) {
        // The count leaves out the terminator. For "%d" with 42, n is 2, the buffer gets 3 units,
        // and the second resize drops the null again.
        out.resize(static_cast<std::size_t>(n) + 1);
        _vsnwprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return String(std::move(out));
}

bool String::LoadStringW(HINSTANCE module, UINT id) {
    const WCHAR* text = nullptr;
    // A buffer size of 0 makes LoadStringW store a pointer to the resource itself in text. That
    // string need not end in a null, so its length comes from n. The leading colons pick the
    // system function over this method.
    const int n = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || !text) {
        text_.clear();
        return false;
    }
    text_.assign(text, static_cast<std::size_t>(n));
    return true;
}

String String::Left(int count) const {
    if (count <= 0) return {};
    return String(text_.substr(0, static_cast<std::size_t>(count)));
}

// A negative count means up to the end, and a negative first means the start. For "abcdef", first
// 2 and count 3 give "cde"; a count running past the end is cut short.
String String::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (first >= GetLength() || count == 0) return {};
    const std::size_t n = count < 0 ? std::u16string::npos : static_cast<std::size_t>(count);
    return String(text_.substr(static_cast<std::size_t>(first), n));
}

int String::Find(char16_t c, int start) const {
    if (start < 0) start = 0;
    const auto at = text_.find(c, static_cast<std::size_t>(start));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int String::Find(std::u16string_view text, int start) const {
    if (start < 0) start = 0;
    // A start equal to the length is still allowed, so an empty text is found there.
    if (start > GetLength()) return -1;
    const auto at = text_.find(text, static_cast<std::size_t>(start));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int String::ReverseFind(char16_t c) const {
    const auto at = text_.rfind(c);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

// Orders by lowered code units and not by any language's rules. When one string begins the other,
// the shorter comes first: "abc" against "ABCD" gives -1.
int String::CompareNoCase(std::u16string_view other) const {
    const std::size_t n = std::min(text_.size(), other.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t a = Lower(text_[i]), b = Lower(other[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (text_.size() == other.size()) return 0;
    return text_.size() < other.size() ? -1 : 1;
}

void String::MakeLower() {
    for (char16_t& c : text_) c = Lower(c);
}

void String::TrimRight() {
    while (!text_.empty() &&
           (text_.back() == u' ' || text_.back() == u'\t' || text_.back() == u'\r' || text_.back() == u'\n'))
        text_.pop_back();
}

// Reads leading blanks, one sign and then digits up to the first other character: " -42abc" gives
// -42, and a text without digits gives 0.
long String::AsLong() const {
    std::size_t i = 0;
    while (i < text_.size() && (text_[i] == u' ' || text_[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text_.size() && (text_[i] == u'-' || text_[i] == u'+')) negative = text_[i++] == u'-';
    long long v = 0;
    for (; i < text_.size() && text_[i] >= u'0' && text_[i] <= u'9'; ++i) {
        v = v * 10 + (text_[i] - u'0');
        // Pinning v just above the 32-bit maximum keeps further digits from overflowing 64 bits,
        // since each one is pinned again. It also leaves the right magnitude for the smallest
        // negative value.
        if (v > 0x7FFFFFFFLL) v = 0x80000000LL;  // saturates as a 32-bit value does
    }
    if (negative) v = -v;
    // Applied after the sign: 3000000000 ends as 2147483647, while -3000000000 keeps -2147483648.
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    return static_cast<long>(v);
}

BSTR String::MakeBSTR() const { return SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size())); }

HRESULT String::Write(IStream* stream) const {
    if (!stream) return E_POINTER;
    // The count is in UTF-16 units, with no terminator written. An empty string is the count
    // alone.
    HRESULT hr = KfStreamWriteU32(stream, static_cast<std::uint32_t>(text_.size()));
    if (FAILED(hr) || text_.empty()) return hr;
    win32::ByteWriter w;
    for (char16_t c : text_) w.U16(static_cast<std::uint16_t>(c));
    return WriteCoded(stream, w);
}

HRESULT String::Read(IStream* stream) {
    if (!stream) return E_POINTER;
    std::uint32_t n = 0;
    HRESULT hr = KfStreamReadU32(stream, n);
    if (FAILED(hr)) return hr;
    ULONGLONG left = 0;
    if (FAILED(hr = BytesLeft(stream, left))) return hr;
    // Checks the stored count against what the stream still holds before allocating, so a damaged
    // count cannot ask for a huge buffer. The 64-bit factor keeps the doubling from wrapping:
    // 0x80000000 units would otherwise come out as 0 bytes.
    if (2ull * n > left) return STG_E_READFAULT;
    std::vector<std::uint8_t> bytes(2ull * n);
    if (n && FAILED(hr = KfStreamRead(stream, bytes.data(), static_cast<ULONG>(bytes.size()), nullptr))) return hr;
    win32::ByteReader r(bytes.data(), bytes.size());
    std::u16string text(n, u'\0');
    for (char16_t& c : text) c = static_cast<char16_t>(r.U16());
    // Replaced only once all units are in, so a failed read keeps the old text.
    text_ = std::move(text);
    return S_OK;
}

void StringArray::Insert(int index, const String& text) {
    // An index outside the list, negative or equal to the size, appends instead of failing.
    if (index < 0 || index >= GetSize())
        items_.push_back(text);
    else
        items_.insert(items_.begin() + index, text);
}

// Each character in separators splits on its own and empty items are kept: "a,,b" gives "a", ""
// and "b", and "a," ends with an empty item. An empty text gives one empty item, so the list is
// never empty.
DelimitedList::DelimitedList(const String& text, std::u16string_view separators) {
    const std::u16string_view s = text.Text();
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find_first_of(separators, start);
        const std::u16string_view item = s.substr(start, at == s.npos ? s.npos : at - start);
        items_.emplace_back() += item;
        if (at == s.npos)
            break;
        start = at + 1;
    }
}

String FileSystemPath::GetFile() const {
    const std::u16string& s = path_.Text();
    // Accepts both slashes, whichever comes last. A path ending in one gives an empty name.
    const auto at = s.find_last_of(u"\\/");
    return at == std::u16string::npos ? path_ : String(s.substr(at + 1));
}

bool FileSystemPath::Exists() const { return FileExists(path_); }

// Tests for attributes, so a directory counts as existing too.
bool FileExists(const String& path) {
    return !path.IsEmpty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

String KfConvertShort2LongNames(const String& path) { return path; }

HRESULT KfStreamRead(IStream* stream, void* value, ULONG size, ULONG* done) {
    // done is set on each way out, so after a failure it tells how much was moved.
    if (done) *done = 0;
    if (!stream || (!value && size)) return E_POINTER;
    ULONG got = 0;
    const HRESULT hr = stream->Read(value, size, &got);
    if (done) *done = got;
    if (FAILED(hr)) return hr;
    // A stream may report success at its end with fewer bytes than asked; callers here need all of
    // them, so that becomes an error. The stream has still moved on by the bytes it gave.
    return got == size ? S_OK : STG_E_READFAULT;
}

HRESULT KfStreamWrite(IStream* stream, const void* value, ULONG size, ULONG* done) {
    if (done) *done = 0;
    if (!stream || (!value && size)) return E_POINTER;
    ULONG put = 0;
    const HRESULT hr = stream->Write(value, size, &put);
    if (done) *done = put;
    if (FAILED(hr)) return hr;
    // Fewer bytes taken than offered is treated as a full medium.
    return put == size ? S_OK : STG_E_MEDIUMFULL;
}

namespace {

// Reads n bytes and decodes them through the platform's byte coding.
template <class F>
HRESULT ReadCoded(IStream* stream, ULONG n, F decode) {
    // Sets the limit for n; the callers below pass 2, 4, 8 and 16.
    std::uint8_t b[16];
    const HRESULT hr = KfStreamRead(stream, b, n, nullptr);
    // decode runs on success alone, so the caller's variable keeps its value when the read fails.
    if (SUCCEEDED(hr)) {
        win32::ByteReader r(b, n);
        decode(r);
    }
    return hr;
}

HRESULT WriteCoded(IStream* stream, const win32::ByteWriter& w) {
    return KfStreamWrite(stream, w.Data().data(), static_cast<ULONG>(w.Size()), nullptr);
}

}  // namespace

HRESULT KfStreamReadU16(IStream* stream, std::uint16_t& v) {
    return ReadCoded(stream, 2, [&](win32::ByteReader& r) { v = r.U16(); });
}

HRESULT KfStreamReadU32(IStream* stream, std::uint32_t& v) {
    return ReadCoded(stream, 4, [&](win32::ByteReader& r) { v = r.U32(); });
}

HRESULT KfStreamReadDouble(IStream* stream, double& v) {
    return ReadCoded(stream, 8, [&](win32::ByteReader& r) {
        // The low half comes first in the stream. 1.0 has the bits 0x3FF0000000000000, so lo is 0
        // and hi is 0x3FF00000. Both are 64 bits wide so that the shift by 32 is defined.
        const std::uint64_t lo = r.U32(), hi = r.U32();
        const std::uint64_t bits = lo | hi << 32;
        // memcpy moves the bits without converting the number or breaking aliasing rules.
        std::memcpy(&v, &bits, 8);
    });
}

HRESULT KfStreamReadGuid(IStream* stream, GUID& v) {
    return ReadCoded(stream, 16, [&](win32::ByteReader& r) {
        v.Data1 = r.U32();
        v.Data2 = r.U16();
        v.Data3 = r.U16();
        // The last eight bytes are a plain array and take no byte coding, unlike the three numbers
        // before them.
        std::memcpy(v.Data4, r.Bytes(8), 8);
    });
}

HRESULT KfStreamWriteU16(IStream* stream, std::uint16_t v) {
    win32::ByteWriter w;
    w.U16(v);
    return WriteCoded(stream, w);
}

HRESULT KfStreamWriteU32(IStream* stream, std::uint32_t v) {
    win32::ByteWriter w;
    w.U32(v);
    return WriteCoded(stream, w);
}

HRESULT KfStreamWriteDouble(IStream* stream, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    win32::ByteWriter w;
    // Low half first, matching KfStreamReadDouble.
    w.U32(static_cast<std::uint32_t>(bits));
    w.U32(static_cast<std::uint32_t>(bits >> 32));
    return WriteCoded(stream, w);
}

HRESULT KfStreamWriteGuid(IStream* stream, const GUID& v) {
    win32::ByteWriter w;
    w.U32(v.Data1);
    w.U16(v.Data2);
    w.U16(v.Data3);
    w.Bytes(v.Data4, 8);
    return WriteCoded(stream, w);
}

// A null object is stored as a zero class id and a version, with no state after them. The class id
// is asked for before anything is written, so an object that cannot be saved leaves the stream
// untouched. A failure after that leaves a partial record behind.
HRESULT SaveObject(IUnknown* object, IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    IPersistStream* persist = nullptr;
    CLSID clsid{};
    if (object) {
        HRESULT hr = object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
        if (FAILED(hr)) return E_FAIL;
        hr = persist->GetClassID(&clsid);
        if (FAILED(hr)) {
            persist->Release();
            return hr;
        }
    }
    HRESULT hr = KfStreamWriteGuid(stream, clsid);
    if (SUCCEEDED(hr)) hr = KfStreamWriteU32(stream, kObjectRecordVersion);
    if (SUCCEEDED(hr) && persist) hr = persist->Save(stream, clearDirty);
    if (persist) persist->Release();
    return hr;
}

// Reads what SaveObject wrote, in the same order, with allowed and source handed to the step that
// creates the object. A record of a null object succeeds with a null result, so callers must test
// out as well as the return value.
HRESULT LoadObject(void** out, REFIID riid, IStream* stream, const com::AllowedClasses& allowed,
                   const std::u16string& source) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!stream) return E_POINTER;
    IUnknown* object = nullptr;
    HRESULT hr = com::CreateObjectFromStream(stream, IID_IUnknown, reinterpret_cast<void**>(&object), allowed, source);
    if (FAILED(hr)) return hr;
    std::uint32_t version = 0;
    hr = KfStreamReadU32(stream, version);
    // An unexpected version stops the load before the object reads any state.
    if (SUCCEEDED(hr) && version != kObjectRecordVersion) hr = STG_E_READFAULT;
    if (SUCCEEDED(hr) && object) hr = com::LoadObjectFromStream(object, stream);
    if (SUCCEEDED(hr) && object) hr = object->QueryInterface(riid, out);
    // Drops the creation reference; out holds its own from QueryInterface. After a failure this
    // ends the half-loaded object.
    if (object) object->Release();
    if (FAILED(hr)) *out = nullptr;
    return hr;
}

HRESULT CreateMemoryStream(IStream** out) { return com::CreateMemoryStream(nullptr, 0, out); }

HRESULT KfCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** out) {
    return CoCreateInstance(clsid, outer, context, riid, out);
}

// 32-bit FNV-1a over the low byte and then the high byte of each unit, so the result does not
// depend on the machine's byte order. The multiplication wraps by design. Case matters, and an
// empty text gives the start value.
std::uint32_t HashProc(std::u16string_view text) {
    std::uint32_t h = 2166136261u;
    for (char16_t c : text) {
        h = (h ^ static_cast<std::uint32_t>(c & 0xFF)) * 16777619u;
        h = (h ^ static_cast<std::uint32_t>(c >> 8)) * 16777619u;
    }
    return h;
}

double ConvertUnits(double value, LONG from, LONG to) {
    // Metres per unit; 0 for units without a length.
    auto metres = [](LONG u) -> double {
        switch (u) {
            case kUnitsInches: return 0.0254;
            case kUnitsPoints: return 0.0254 / 72.0;
            case kUnitsFeet: return 0.3048;
            case kUnitsYards: return 0.9144;
            case kUnitsMiles: return 1609.344;
            case kUnitsNauticalMiles: return 1852.0;
            case kUnitsMillimeters: return 0.001;
            case kUnitsCentimeters: return 0.01;
            case kUnitsMeters: return 1.0;
            case kUnitsKilometers: return 1000.0;
            case kUnitsDecimeters: return 0.1;
            default: return 0.0;
        }
    };
    const double a = metres(from), b = metres(to);
    // Units without a length cannot be scaled, so the value comes back unchanged and no error is
    // signalled. Equal units skip the arithmetic and its rounding.
    if (from == to || a == 0.0 || b == 0.0) return value;
    // Goes through metres: 1 inch to centimetres is 1 * 0.0254 / 0.01, or 2.54.
    return value * a / b;
}

}  // namespace kf
