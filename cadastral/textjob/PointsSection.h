// The [POINTS] section of the text job file.
#pragma once

#include "cadastral/store/Job.h"
#include "cadastral/textjob/Reader.h"

namespace cadastral {

struct Mstr;

// The default layer of a point: "Geom Points" without a height, else
// "Topo Points".
const char16_t* DefaultPointLayerName(const PointRecord& record);
// Appends the record's line (with its line end) to the buffer.
bool WritePointRecord(const PointRecord& record, Mstr* out);
bool WritePointsSection(Mstr* out, int32_t offset, int markedOnly);
int ReadPointRecord(CadastralJob* job, SectionReader& r);
int32_t ReadExistingPointAttribute(CadastralJob* job, SectionReader& r, const Attribute& a);
// The ground distance from a to b (the grid distance on an arbitrary grid),
// and the mean height used.
double GroundDistance(int32_t a, int32_t b, double* meanHeight);

}  // namespace cadastral
