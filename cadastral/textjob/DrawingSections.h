// The [TEXT] and [STRINGS] sections of the text job file.
#pragma once

#include <cstdint>
#include <string>

#include "cadastral/textjob/Reader.h"

namespace cadastral {

struct Mstr;
struct StringRecord;

// Carriage return and line feed to and from the two-character escapes.
std::u16string EscapeLineBreaks(const std::u16string& text);
std::u16string UnescapeLineBreaks(const std::u16string& text);

bool WriteTextSection(Mstr* out, int32_t offset, int markedOnly);
bool WriteStringsSection(Mstr* out, int32_t offset, int markedOnly);
int ReadTextRecord(CadastralJob* job, SectionReader& reader);
int ReadStringRecord(CadastralJob* job, SectionReader& reader);

// The area-weighted centroid of a string without label point becomes its
// label point; others are left alone.
void StringCentroid(CadastralJob* job, StringRecord* string);
// The enclosed area with the segments of arcs; unset for fewer than three
// segments.
double StringArea(CadastralJob* job, const StringRecord* string);

}  // namespace cadastral
