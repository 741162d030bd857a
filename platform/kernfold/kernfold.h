// Kernfold: the core library that the handheld transfer and symbology
// libraries call. Only the operations they rely on; each wraps the platform.
//
// Stored forms (little-endian):
//   String       u32 N (UTF-16 units), then the N units (no terminator).
//   object       the 16-byte CLSID, u32 kObjectRecordVersion, then what the
//   record       object's IPersistStream::Save writes; a null object is a
//                zero CLSID and the version.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atl/regkey.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"

namespace kf {

// ---- Text

class String {
public:
    String() = default;
    String(std::u16string text) : text_(std::move(text)) {}
    String(const char16_t* text) : text_(text ? text : u"") {}
    explicit String(char16_t c) : text_(1, c) {}
    // Narrow text, taken as UTF-8.
    explicit String(std::string_view narrow);

    // printf-style, wide format and arguments ("%s" takes a wide text).
    static String Format(const char16_t* format, ...);
    // The string-table text of the module (empty when it has none); false then.
    bool LoadStringW(HINSTANCE module, UINT id);

    bool IsEmpty() const { return text_.empty(); }
    int GetLength() const { return static_cast<int>(text_.size()); }
    // Out-of-range counts and positions are clamped, as the maker's do.
    String Left(int count) const;
    String Mid(int first, int count = -1) const;
    // Index of the first (last) occurrence, -1 when none.
    int Find(char16_t c, int start = 0) const;
    int Find(std::u16string_view text, int start = 0) const;
    int ReverseFind(char16_t c) const;
    // 0 when equal ignoring case (ASCII and Latin letters), else <0 / >0.
    int CompareNoCase(std::u16string_view other) const;
    void MakeLower();
    // Drops trailing spaces, tabs and line ends.
    void TrimRight();
    // The leading decimal integer ("12ab" 12, "x" 0).
    long AsLong() const;
    void Empty() { text_.clear(); }
    String& operator+=(std::u16string_view more) {
        text_ += more;
        return *this;
    }
    String& operator+=(char16_t c) {
        text_ += c;
        return *this;
    }
    // A new BSTR that the receiver owns (frees with SysFreeString).
    BSTR MakeBSTR() const;

    // The stored form (above). Read bounds N by the bytes the stream has
    // left (STG_E_READFAULT beyond them) and leaves the string as it was on
    // failure.
    HRESULT Write(IStream* stream) const;
    HRESULT Read(IStream* stream);

    const std::u16string& Text() const { return text_; }
    const char16_t* c_str() const { return text_.c_str(); }
    bool operator==(const String& o) const = default;

private:
    std::u16string text_;
};

// A list of texts. Insert at -1 (or past the end) appends.
class StringArray {
public:
    void Insert(int index, const String& text);
    int GetSize() const { return static_cast<int>(items_.size()); }
    const String& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
    void RemoveAll() { items_.clear(); }

private:
    std::vector<String> items_;
};

// A text split at any of the separator characters; empty pieces are kept.
class DelimitedList {
public:
    DelimitedList(const String& text, std::u16string_view separators);
    int Count() const { return static_cast<int>(items_.size()); }
    const String& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }

private:
    std::vector<String> items_;
};

// ---- Paths and files

class FileSystemPath {
public:
    explicit FileSystemPath(String path) : path_(std::move(path)) {}
    // The name part: what follows the last '\' or '/' (the whole text without one).
    String GetFile() const;
    bool Exists() const;

private:
    String path_;
};

bool FileExists(const String& path);
// The long form of a path. Paths here have no short forms: the path itself.
String KfConvertShort2LongNames(const String& path);

// ---- Streams

// A value's own bytes, little-endian as stored. *done (optional) the bytes
// moved; a short read is STG_E_READFAULT.
HRESULT KfStreamRead(IStream* stream, void* value, ULONG size, ULONG* done);
HRESULT KfStreamWrite(IStream* stream, const void* value, ULONG size, ULONG* done);

// Typed forms of the above (integers, doubles, GUIDs), field by field.
HRESULT KfStreamReadU16(IStream* stream, std::uint16_t& v);
HRESULT KfStreamReadU32(IStream* stream, std::uint32_t& v);
HRESULT KfStreamReadDouble(IStream* stream, double& v);
HRESULT KfStreamReadGuid(IStream* stream, GUID& v);
HRESULT KfStreamWriteU16(IStream* stream, std::uint16_t v);
HRESULT KfStreamWriteU32(IStream* stream, std::uint32_t v);
HRESULT KfStreamWriteDouble(IStream* stream, double v);
HRESULT KfStreamWriteGuid(IStream* stream, const GUID& v);

inline constexpr std::uint32_t kObjectRecordVersion = 1;

// Writes the object's record (null: the null record). E_FAIL, nothing
// written, for an object without IPersistStream.
HRESULT SaveObject(IUnknown* object, IStream* stream, BOOL clearDirty);
// Reads a record. A class of `allowed` is made through the class table,
// loaded and asked for riid; any other class is refused (REGDB_E_CLASSNOTREG
// with error info naming the class and `source`), as is another record
// version (STG_E_READFAULT). A null record: S_OK with *out null. On failure
// *out is null.
HRESULT LoadObject(void** out, REFIID riid, IStream* stream, const com::AllowedClasses& allowed,
                   const std::u16string& source);

// A growable memory stream, positioned at 0. *out with one reference.
HRESULT CreateMemoryStream(IStream** out);

// ---- Objects, hashes, units

// The system's creation call.
HRESULT KfCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** out);

// Equal texts give equal values (FNV-1a over the UTF-16 units).
std::uint32_t HashProc(std::u16string_view text);

// voskUnits codes.
enum voskUnits : LONG {
    kUnitsUnknown = 0,
    kUnitsInches = 1,
    kUnitsPoints = 2,
    kUnitsFeet = 3,
    kUnitsYards = 4,
    kUnitsMiles = 5,
    kUnitsNauticalMiles = 6,
    kUnitsMillimeters = 7,
    kUnitsCentimeters = 8,
    kUnitsMeters = 9,
    kUnitsKilometers = 10,
    kUnitsDecimalDegrees = 11,
    kUnitsDecimeters = 12,
};
// The value in the other unit; unknown units, degrees and a unit to itself
// leave it as it is.
double ConvertUnits(double value, LONG from, LONG to);

}  // namespace kf

#pragma GCC visibility pop
