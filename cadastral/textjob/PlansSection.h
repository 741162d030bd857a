// The [PLANS] and [PARCELS] sections of the text job file.
#pragma once

#include "cadastral/store/Job.h"
#include "cadastral/textjob/Reader.h"

namespace cadastral {

struct Mstr;

bool WritePlansSection(Mstr* out);
bool WriteParcelsSection(Mstr* out);
int ReadPlanRecord(CadastralJob* job, SectionReader& r);
int ReadParcelRecord(CadastralJob* job, SectionReader& r);
void WriteExtAttrLines(Mstr* out, const ExtAttribute* first);
// DD-MM-YYYY of exactly ten characters becomes YYYY-MM-DD: 0; else 1.
int ConvertDayMonthYear(std::u16string& text);
const char16_t* ExtAttTypeName(int32_t code);
int32_t CategoryOfLineType(int32_t type);
bool IsSpecialCategory(int32_t category);
bool IsConnectionCategory(int32_t category);
int32_t NextGroupId(CadastralJob* job);

}  // namespace cadastral
