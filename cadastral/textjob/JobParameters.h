// The [JOB PARAMETERS] section, the job projection read before an open, the
// defaults of a new job and the point-range filter.
#pragma once

#include <string>

#include "cadastral/store/Job.h"
#include "cadastral/textjob/Reader.h"

namespace cadastral {

struct Mstr;

bool WriteJobParameters(Mstr* out);
int ReadJobParameters(CadastralJob* job, SectionReader& r);
// Reads JOB_DATUM and JOB_ZONE of the file into the projection text; a
// positive number for a projected system (20200 + zone, 20300 + zone,
// 28300 + zone for the Australian grids, 1 for the Florida planes); -1
// otherwise.
int ReadJobProjection(CadastralJob* job, const std::u16string& path, std::u16string& wkt);
// The datum and zone texts the last ReadJobProjection read.
const char16_t* JobProjectionDatum();
const char16_t* JobProjectionZone();
void ResetJobToDefaults(CadastralJob* job);
// Number of ranges; -1 for no text, -2 for a bad range.
int ParsePointRanges(const char16_t* text, int32_t (*ranges)[2], int room);

}  // namespace cadastral
