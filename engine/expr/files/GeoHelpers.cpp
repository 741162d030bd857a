/*
 * Grows bounding boxes by points or by other boxes, turns a dBASE type letter into a visitor call,
 * opens file streams with or without a buffer, and looks up projection parameter kinds in a
 * constant table. These groups are independent and share no changeable state. Name lookup goes
 * through the lookup by code, which depends on the table staying sorted. Unknown letters and codes
 * are reported through the return value, not by an exception.
 */
#include "engine/expr/files/GeoHelpers.h"

#include <algorithm>

#include "platform/mfc/exceptions.h"

namespace expr {

void CDoubleExtent::AddPoint(const double point[2]) {
    // The bounds of an empty extent are not real coordinates, so they must not enter the min/max
    // below: adding (5, 5) to the default 0..-1 would otherwise leave xmin at 0. The first point
    // gives an extent of zero width and height, which no longer counts as empty.
    if (IsEmpty()) {
        xmin = xmax = point[0];
        ymin = ymax = point[1];
        return;
    }
    xmin = std::min(xmin, point[0]);
    xmax = std::max(xmax, point[0]);
    ymin = std::min(ymin, point[1]);
    ymax = std::max(ymax, point[1]);
}

void CDoubleExtent::AddPoints(const double* points, int count) {
    // The array holds x, y pairs and count is the number of points, not of doubles: count 3 reads
    // six values. A count of 0 or less changes nothing.
    for (int i = 0; i < count; ++i) AddPoint(points + 2 * i);
}

void CDoubleExtent::Union(const CDoubleExtent& other) {
    if (IsEmpty()) {
        *this = other;
        return;
    }
    // Without this test the default bounds of an empty extent would be merged as coordinates:
    // 5..10 joined with 0..-1 would become 0..10.
    if (other.IsEmpty()) return;
    xmin = std::min(xmin, other.xmin);
    ymin = std::min(ymin, other.ymin);
    xmax = std::max(xmax, other.xmax);
    ymax = std::max(ymax, other.ymax);
}

bool DispatchDbfFieldType(char letter, CDbfFieldTypeVisitorI& visitor) {
    switch (letter) {
    case 'C': visitor.OnCharacter(); return true;
    case 'N': visitor.OnNumeric(); return true;
    case 'L': visitor.OnLogical(); return true;
    case 'M': visitor.OnMemo(); return true;
    case 'G': visitor.OnGeneral(); return true;
    case 'D': visitor.OnDate(); return true;
    case 'F': visitor.OnFloat(); return true;
    case 'P': visitor.OnPicture(); return true;
    default: return false;
    }
}

void OpenFileStreamEx(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT flags, DWORD bufferSize,
                      DWORD attributes) {
    if (bufferSize == 0) {
        CreateFileStream(out, path, flags, attributes);
        return;
    }
    // The local pointer holds the stream while it is being opened. Since out is assigned last, an
    // exception from Open leaves the caller's pointer as it was.
    CMyUnkPtr<IFileStream> stream;
    CBufferedFileStream* buffered = CreateCounted<CBufferedFileStream>(stream, static_cast<LONG>(bufferSize));
    buffered->Open(path, flags, attributes);
    out = stream;
}

namespace {

// Sorted by code. Description groups: 4, 5, 6 share one; 7 and 16; 8 and
// 17; 12 and 14; 13 and 15; every other code has its own.
constexpr ProjParameterKind kKinds[] = {
    {0, "False_Easting", "False easting", 8806, 3, 0},
    {1, "False_Northing", "False northing", 8807, 3, 1},
    {2, "Central_Meridian", "", 0, 0, 2},
    {3, "Central_Parallel", "", 0, 0, 3},
    {4, "Scale_Factor", "", 0, 0, 4},
    {5, "Scale_Factor_At_Natural_Origin", "Scale factor at natural origin", 8805, 4, 4},
    {6, "Scale_Factor_On_Initial_Line", "Scale factor on initial line", 8815, 4, 4},
    {7, "Longitude_Of_Origin", "", 0, 0, 7},
    {8, "Latitude_Of_Origin", "", 0, 0, 8},
    {9, "Longitude_Of_Center", "Longitude of projection centre", 8812, 3, 9},
    {10, "Latitude_Of_Center", "Latitude of projection centre", 8811, 3, 10},
    {11, "Azimuth", "Azimuth of initial line", 8813, 3, 11},
    {12, "Standard_Parallel_1", "", 0, 0, 12},
    {13, "Standard_Parallel_2", "", 0, 0, 13},
    {14, "Standard_Parallel_1_EPSG", "Latitude of 1st standard parallel", 8823, 4, 12},
    {15, "Standard_Parallel_2_EPSG", "Latitude of 2nd standard parallel", 8824, 4, 13},
    {16, "Longitude_Of_Natural_Origin", "Longitude of natural origin", 8802, 4, 7},
    {17, "Latitude_Of_Natural_Origin", "Latitude of natural origin", 8801, 4, 8},
    {18, "Angle_From_Rectified_To_Skew_Grid", "Angle from Rectified to Skew Grid", 8814, 4, 18},
    {19, "Latitude_Of_False_Origin", "Latitude of false origin", 8821, 4, 19},
    {20, "Longitude_Of_False_Origin", "Longitude of false origin", 8822, 4, 20},
    {21, "Easting_At_False_Origin", "Easting at false origin", 8826, 4, 21},
    {22, "Northing_At_False_Origin", "Northing at false origin", 8827, 4, 22},
    {23, "Central_Meridian_1", "", 0, 0, 23},
    {24, "Latitude_Origin_1", "", 0, 0, 24},
    {25, "False_Easting_1", "", 0, 0, 25},
    {26, "False_Northing_1", "", 0, 0, 26},
    {27, "Central_Meridian_2", "", 0, 0, 27},
    {28, "Latitude_Origin_2", "", 0, 0, 28},
    {29, "False_Easting_2", "", 0, 0, 29},
    {30, "False_Northing_2", "", 0, 0, 30},
    {31, "Central_Meridian_3", "", 0, 0, 31},
    {32, "Latitude_Origin_3", "", 0, 0, 32},
    {33, "False_Easting_3", "", 0, 0, 33},
    {34, "False_Northing_3", "", 0, 0, 34},
    {35, "Central_Meridian_4", "", 0, 0, 35},
    {36, "Latitude_Origin_4", "", 0, 0, 36},
    {37, "False_Easting_4", "", 0, 0, 37},
    {38, "False_Northing_4", "", 0, 0, 38},
    {32000, "Prime_Meridian", "", 0, 2, 32000},
};

}  // namespace

const ProjParameterKind* FindProjParameterKind(std::int32_t code) {
    const auto* end = std::end(kKinds);
    // Finds the first entry whose code is not below the one sought. For 100 that is the 32000
    // entry, so the code must still be compared; for 40000 it is the end, which must be tested
    // before it is dereferenced.
    const auto* it = std::lower_bound(std::begin(kKinds), end, code,
                                      [](const ProjParameterKind& k, std::int32_t c) { return k.code < c; });
    return it != end && it->code == code ? it : nullptr;
}

bool ProjParameterName(std::int32_t code, const char*& out) {
    const ProjParameterKind* kind = FindProjParameterKind(code);
    // On an unknown code out stays untouched. On success it points to a string literal in the
    // table, which the caller must not free.
    if (!kind) return false;
    out = kind->name;
    return true;
}

// Declared noreturn, so the call here must leave by an exception on every path.
void ThrowUnsupportedOperation() { AfxThrowNotSupportedException(); }

}  // namespace expr
