// Angles and bearings (radians) as fixed-column degrees, minutes and seconds
// texts, and the quadrant form of bearings. Buffers hold at least 24
// characters; decimals are held to 0..10 where seconds show decimals.
#pragma once

namespace cadastral {

// Writes the whole-circle fields without ending the text.
void FormatDmsFields(double angle, char16_t* buffer, int decimals);
// "DDD MM SS", "DDD MM SS.s..", or "DDDMMSS" (decimals < 0).
char16_t* FormatDms(double angle, char16_t* buffer, int decimals);
char16_t* FormatBearing(double bearing, char16_t* buffer, int decimals);
// Ten characters, not ended.
void FormatQuadrantBearing(double bearing, char16_t* buffer);
char16_t* FormatSignedDms(double angle, char16_t* buffer, int decimals);
char16_t* FormatSignedDegMinSec(double angle, char16_t* buffer, int decimals, int style);
double BearingOfVector(const double vector[2]);
int GetQuadrantBearings();
void SetQuadrantBearings(int value);

}  // namespace cadastral
