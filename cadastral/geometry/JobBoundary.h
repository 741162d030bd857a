// Constructions on the joined parcels of a job: the job boundary traced
// corner by corner into a string, and a point placed by two offsets from a
// corner.
#pragma once

#include <cstdint>

#include "cadastral/store/Records.h"

namespace cadastral {

struct CadastralJob;
struct StringRecord;

// Appends the outer edge of the joined parcels to string, clockwise from the
// highest ordinary line over the middle of the job: 0 closed; 1 no starting
// line, a missing point or no way on (the segments so far stay).
int TraceJobBoundary(CadastralJob* job, StringRecord* string);

// The first point along a run of connection lines from line that lies on an
// ordinary line (mode 0 forwards, mode 1 backwards); 0 none.
int32_t ConnectionEnd(const LineRecord* line, const ParcelRecord* parcel, int mode);

// Appends a line with the defaults of a new line; null when memory is short.
LineRecord* AppendSimpleLine(ParcelRecord* parcel, int32_t from, double bearing, double distance, int32_t to,
                             int32_t type, int32_t category);

// The offset string at distance d right of the parcel's lines, run from the
// last line's end along the start bearing, back along the offsets and to
// the first line's start along the end bearing (line type 21, category 5):
// 0 (also when a corner is missing); 1 when a point cannot be stored.
int AddOffsetLines(CadastralJob* job, ParcelRecord* parcel, double endBearing, double startBearing, double offset);
// Two such strings half the width either side, of the given line type and
// category 1.
int AddOffsetCorridor(CadastralJob* job, ParcelRecord* parcel, double endBearing, double startBearing, double width,
                      int32_t lineType);

// A new point at offset 1 to the left of bearing 1 and offset 2 to the left
// of bearing 2 from point p, joined to p by a connection line: 0; 1 for an
// unset offset or bearing, a missing p or a point that cannot be stored.
int AddOffsetPoint(CadastralJob* job, ParcelRecord* parcel, int32_t p, double bearing1, double offset1,
                   double offset2, double bearing2);

}  // namespace cadastral
