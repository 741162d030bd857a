// Small pieces of the coordinate-system, shapefile and dBASE code: a
// two-dimensional extent, the dispatch of a dBASE field type letter, a file
// stream with an optional read buffer and the table of projection
// parameter kinds.
#pragma once

#include <cstdint>

#include "engine/core/io/FileStream.h"

namespace expr {

// xmin, ymin, xmax, ymax; empty when xmin > xmax or ymin > ymax.
struct CDoubleExtent {
    double xmin = 0, ymin = 0, xmax = -1, ymax = -1;

    bool IsEmpty() const { return xmin > xmax || ymin > ymax; }
    void Clear() { *this = CDoubleExtent(); }
    // An empty extent becomes the point; else the bounds move out to it.
    void AddPoint(const double point[2]);
    void AddPoints(const double* points, int count);
    // An empty extent becomes a copy of the other; an empty other changes
    // nothing.
    void Union(const CDoubleExtent& other);
};

// One operation per dBASE field type, in the order of the letters
// C N L M G D F P.
class CDbfFieldTypeVisitorI {
public:
    virtual void OnCharacter() = 0;
    virtual void OnNumeric() = 0;
    virtual void OnLogical() = 0;
    virtual void OnMemo() = 0;
    virtual void OnGeneral() = 0;
    virtual void OnDate() = 0;
    virtual void OnFloat() = 0;
    virtual void OnPicture() = 0;

protected:
    ~CDbfFieldTypeVisitorI() = default;
};

// Calls the operation of the letter (upper case only); false, nothing
// called, for any other letter.
bool DispatchDbfFieldType(char letter, CDbfFieldTypeVisitorI& visitor);

// The file stream of CreateFileStream; with a buffer size above 0, the
// buffered stream with that buffer.
void OpenFileStreamEx(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT flags, DWORD bufferSize,
                      DWORD attributes);

// A projection parameter kind (codes 0-38 and 32000).
struct ProjParameterKind {
    std::int32_t code;
    const char* name;
    const char* epsgName;  // empty when none
    std::int32_t epsgCode; // 0 when none
    std::int32_t category;
    // Kinds with the same description group share one description record.
    std::int32_t descriptionGroup;
};
// The kind of a code; null for any other code.
const ProjParameterKind* FindProjParameterKind(std::int32_t code);
bool ProjParameterName(std::int32_t code, const char*& out);

// For operations a class does not offer: raises CNotSupportedException.
[[noreturn]] void ThrowUnsupportedOperation();

}  // namespace expr
