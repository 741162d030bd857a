// Small text and field operations of the job files and listings, and a few
// plane operations on points given as two reals.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cadastral/geometry/Geodesy.h"

namespace cadastral {

void TrimTrailingBlanks(std::u16string& text);
void TrimLeadingBlanks(std::u16string& text);
void RemoveBlanksAndControls(std::u16string& text);
void StripQuotes(std::u16string& text);
// Writes c n times (n >= 1) without ending the text.
void FillChars(char16_t* target, char16_t c, int n);
// The leading run of " 0123456789." into out; the position behind it.
std::size_t LeadingNumberChars(const std::u16string& text, std::u16string& out);
// Exactly |width| characters of "%<width>d" / "%<width>.<decimals>f" into
// target, not ended (a wider text is cut).
void IntField(char16_t* target, int value, int width);
void RealField(char16_t* target, double value, int width, int decimals);
std::u16string RealText(double value, int width, int decimals);
// Fields of a line split at the separator (quotes keep separators, and are
// removed); false when there are more than room fields.
bool SplitFields(const std::u16string& line, char16_t separator, std::size_t room, std::vector<std::u16string>& fields);

// 1 when the circles miss; else 0 and the two crossings.
int CircleIntersections(Vec2 a, double ra, Vec2 b, double rb, Vec2& x1, Vec2& x2);
// 1 when |r| is not above half the chord; else 0 and the centre.
int ArcCentre(Vec2 a, Vec2 b, Vec2& centre, double r);
double SegmentLength(Vec2 a, Vec2 b, const Vec2* centre);
// Adds the trapezoid term of edge ab to straight, and for an arc about c
// (c.x set) the circular segment to arcs.
void EdgeAreaTerms(Vec2 a, Vec2 b, Vec2 c, double& straight, double& arcs);
double BearingOf(Vec2 v);
Vec2 NearerPoint(Vec2 a, Vec2 b, Vec2 p);

}  // namespace cadastral
