// Text entities and strings of a job: annotation at a point or at
// coordinates, and named polylines through job points. Both lists keep
// insertion order; their records own their texts.
#pragma once

#include <cstdint>

#include "cadastral/store/Records.h"

namespace cadastral {

struct CadastralJob;

namespace textflag {
inline constexpr uint32_t kMark = 1u << 0;
inline constexpr int kJustifyShift = 2;  // 2 bits: 0 left, 1 right, 2 centre
inline constexpr uint32_t kOldMark = 1u << 4;
inline constexpr int kEntityTypeShift = 5;  // 4 bits
inline constexpr uint32_t kCircled = 1u << 9;
}  // namespace textflag

struct TextRecord {
    char16_t* text = nullptr;
    int32_t point = kNone;
    double x = kUnset, y = kUnset;
    double size = -1.0;
    double angle = 90.0;
    uint32_t colour = kColourByLayer;
    int16_t bold = 0, italic = 0, underline = 0;
    char16_t* fontName = nullptr;
    uint32_t flags = 0;
    LayerRecord* layer = nullptr;
    char16_t* extraText = nullptr;
    int32_t assocEntity = 0;
    TextRecord* next = nullptr;
};

namespace stringflag {
inline constexpr uint32_t kMark = 1u << 0;
inline constexpr uint32_t kDiscontinuity = 1u << 2;
inline constexpr uint32_t kNoLabelPoint = 1u << 3;
inline constexpr uint32_t kOldMark = 1u << 4;
}  // namespace stringflag

namespace segmentflag {
inline constexpr uint32_t kShortLine = 1u << 2;
}

struct StringSegment {
    int32_t from = kNone;
    PointRecord* fromRecord = nullptr;
    int32_t to = kNone;
    PointRecord* toRecord = nullptr;
    double chainage = kUnset;
    int32_t centre = kNone;
    uint32_t colour = kColourByString;
    uint32_t style = kColourByString;
    double thickness = -2.0;
    uint32_t flags = 0;
    StringSegment* next = nullptr;
};

struct StringRecord {
    int32_t entity = kNone;
    char16_t* name = nullptr;
    int32_t type = 0;
    LayerRecord* layer = nullptr;
    double x = kUnset, y = kUnset;
    uint32_t colour = kColourByLayer;
    uint32_t style = kColourByLayer;
    double thickness = -1.0;
    uint32_t flags = 0;
    StringSegment* segments = nullptr;
    char16_t* fontName = nullptr;
    double fontSize = -1.0;
    uint32_t fontColour = kColourByLayer;
    char16_t* extraText = nullptr;
    double startChainage = 0.0;
    double area = kUnset;
    ExtAttribute* extAttributes = nullptr;
    StringRecord* next = nullptr;
};

// ---- Texts -----------------------------------------------------------------
// Appends a copy to the current job (font "Arial" when none); null when
// memory is short.
TextRecord* AddText(const TextRecord& text);
TextRecord* AddTextToJob(CadastralJob* job, const TextRecord& text);
TextRecord* FirstText(CadastralJob* job);
void FreeTextRecord(TextRecord* text);
// 0 removed, 1 not in the list.
int RemoveText(CadastralJob* job, TextRecord* text);
// 0 when a text was attached to the point (all such are removed), else 1.
int RemoveTextsOfPoint(CadastralJob* job, int32_t number);
void RemoveTextsByMark(CadastralJob* job, uint32_t mark);
void SetTextMarks(CadastralJob* job, uint32_t mark);
void FreeAllTexts(CadastralJob* job);
// Every text on point from is attached to point to.
void RenumberTextPoint(CadastralJob* job, int32_t from, int32_t to);

// ---- Strings ---------------------------------------------------------------
StringRecord* FirstString(CadastralJob* job);
// The first string of that name, without regard to case.
StringRecord* FindString(CadastralJob* job, const char16_t* name);
// Appends a segment from-to (a copy of settings when given); null when memory
// is short. Point records are looked up in the job.
StringSegment* AddStringSegment(CadastralJob* job, StringRecord* string, int32_t from, int32_t to,
                                const StringSegment* settings = nullptr);
// Appends a copy of the string to the job: gaps between segments are joined
// by a segment, segments that start where they end are dropped. Null when
// memory is short (nothing appended).
StringRecord* AddString(CadastralJob* job, const StringRecord& string);
void FreeStringSegments(StringSegment*& list);
void FreeStringRecord(StringRecord* string);
int RemoveString(CadastralJob* job, StringRecord* string);
void RemoveStringsNamed(CadastralJob* job, const char16_t* name);
void RemoveStringsByMark(CadastralJob* job, uint32_t mark);
void FreeAllStrings(CadastralJob* job);
// The first string (and its segment) whose from, to or centre is the point.
StringRecord* StringUsingPoint(CadastralJob* job, int32_t number, StringSegment** segment = nullptr);
bool StringUsesPoint(CadastralJob* job, int32_t number);
void RemovePointFromString(CadastralJob* job, StringRecord* string, int32_t number);
void RemoveStringsOfPoint(CadastralJob* job, int32_t number);
void RenumberPointInString(CadastralJob* job, StringRecord* string, int32_t from, int32_t to);
void RenumberStringPoint(CadastralJob* job, int32_t from, int32_t to);

// "Lot" 0 ... "Water" 10; -1 for an unknown name.
int32_t StringTypeIndex(const char16_t* name);
// The name of a type index (up to 11, 11 empty) or of a type letter.
const char16_t* StringTypeText(int32_t value);

}  // namespace cadastral
