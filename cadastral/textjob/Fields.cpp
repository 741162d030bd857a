/*
 * Trims, pads and splits UTF-16 text for the job files, and does small plane geometry on points.
 * The trimming functions change their argument in place. The two fixed-width writers format with
 * snprintf into a local buffer and then share one copy step, which settles the width and adds no
 * terminator. The functions for circle crossings and arc centres return 1 on failure and 0 on
 * success, and their output points count after a 0.
 */
#include "cadastral/textjob/Fields.h"

#include <cmath>
#include <cstdio>

#include "cadastral/store/Records.h"
#include "cadastral/store/Values.h"

namespace cadastral {

void TrimTrailingBlanks(std::u16string& t) {
    while (!t.empty() && t.back() == u' ') t.pop_back();
}
void TrimLeadingBlanks(std::u16string& t) {
    std::size_t b = t.find_first_not_of(u' ');
    t.erase(0, b == std::u16string::npos ? t.size() : b);
}
void RemoveBlanksAndControls(std::u16string& t) {
    std::u16string out;
    for (char16_t c : t)
        if (c > 32) out.push_back(c);
    t.swap(out);
}
void StripQuotes(std::u16string& t) {
    if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') t = t.substr(1, t.size() - 2);
}
void FillChars(char16_t* target, char16_t c, int n) {
    for (int i = 0; i < n; ++i) target[i] = c;
}
// For "12.5 m" out becomes "12.5 " and the result is 5; a minus sign ends the run, so "-3" gives
// an empty text and 0.
std::size_t LeadingNumberChars(const std::u16string& t, std::u16string& out) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == u' ' || t[i] == u'.' || (t[i] >= u'0' && t[i] <= u'9'))) ++i;
    out = t.substr(0, i);
    return i;
}

namespace {
// A negative width is snprintf's left-justify form, so its absolute value is what counts here.
// 12345 in width 3 comes out as "123", and a short text is filled up with blanks.
void CopyExactly(char16_t* target, const char* text, int width) {
    int w = width < 0 ? -width : width;
    int i = 0;
    for (; i < w && text[i] != 0; ++i) target[i] = static_cast<char16_t>(text[i]);
    for (; i < w; ++i) target[i] = u' ';
}
}  // namespace

void IntField(char16_t* target, int value, int width) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*d", width, value);
    CopyExactly(target, buf, width);
}

void RealField(char16_t* target, double value, int width, int decimals) {
    char buf[512];
    if (decimals < 0) decimals = 0;
    if (decimals > 20) decimals = 20;
    // Written as a negated comparison so that NaN, for which the comparison is false, is caught
    // too. The bound keeps the number to 25 digits before the point and 20 behind it, well inside
    // buf.
    if (!(std::fabs(value) < 1e25)) value = std::isnan(value) ? 0.0 : 1e15;
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    CopyExactly(target, buf, width);
}

std::u16string RealText(double value, int width, int decimals) {
    char buf[512];
    if (decimals < 0) decimals = 0;
    if (decimals > 20) decimals = 20;
    if (width > 100) width = 100;
    if (!(std::fabs(value) < 1e25)) value = std::isnan(value) ? 0.0 : 1e15;
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    std::string s(buf);
    return std::u16string(s.begin(), s.end());
}

bool SplitFields(const std::u16string& line, char16_t separator, std::size_t room, std::vector<std::u16string>& fields) {
    fields.assign(1, std::u16string());
    bool quote = false;
    for (char16_t c : line) {
        if (c < 32) break;
        if (c == u'"') {
            quote = !quote;
            continue;
        }
        if (c == separator && !quote) {
            TrimTrailingBlanks(fields.back());
            // Checked before the field is added: with room 2, a second separator outside quotes
            // ends the split with false.
            if (fields.size() + 1 > room) return false;
            fields.emplace_back();
            continue;
        }
        fields.back().push_back(c);
    }
    TrimTrailingBlanks(fields.back());
    return fields.size() <= room;
}

int CircleIntersections(Vec2 a, double ra, Vec2 b, double rb, Vec2& x1, Vec2& x2) {
    Vec2 u;
    double d;
    BearingDistance(a, b, u, d);
    if (ra + rb < d || !(d > 0)) return 1;
    // Distance from a, along the line of centres, to the chord through both crossings. With ra =
    // rb = 5 and d = 6 it is 36 / 12 = 3, and the crossings lie 4 to either side.
    Vec2 foot = PointAlong(a, u, (d * d + ra * ra - rb * rb) / (2 * d));
    Vec2 n = RotateUnit(u, kQuarterTurn);
    Vec2 reference = PointAlong(foot, n, 1.0);
    if (LineCircleIntersection(foot, n, b, rb, reference, x1) != 0) return 1;
    Vec2 away = PointAlong(foot, n, -1.0);
    LineCircleIntersection(foot, n, b, rb, away, x2);
    return 0;
}

int ArcCentre(Vec2 a, Vec2 b, Vec2& centre, double r) {
    double half = PlaneDistance(a, b) / 2;
    if (!(std::fabs(r) > half)) return 1;
    Vec2 u;
    double d;
    BearingDistance(a, b, u, d);
    Vec2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    Vec2 left = RotateUnit(u, kQuarterTurn);  // to the left of a->b
    // With a chord of 6 and r = -5 this is 4, and the centre lies 4 to the right of a->b.
    double k = std::sqrt(r * r - half * half);
    centre = PointAlong(mid, left, r < 0 ? -k : k);
    return 0;
}

double SegmentLength(Vec2 a, Vec2 b, const Vec2* c) {
    if (c == nullptr) return PlaneDistance(a, b);
    double turn = NormalizeAngle(BearingOf(Vec2{b.x - c->x, b.y - c->y}) - BearingOf(Vec2{a.x - c->x, a.y - c->y}));
    if (turn > kPi) turn = 2 * kPi - turn;
    return PlaneDistance(*c, a) * std::fabs(turn);
}

void EdgeAreaTerms(Vec2 a, Vec2 b, Vec2 c, double& straight, double& arcs) {
    straight += (a.y + b.y) * (b.x - a.x) / 2;
    if (!IsSet(c.x)) return;
    double r = PlaneDistance(c, a);
    // remainder brings the turn into -pi to pi, so the arc is read as the shorter one; its sign
    // gives the direction about c.
    double turn = std::remainder(BearingOf(Vec2{b.x - c.x, b.y - c.y}) - BearingOf(Vec2{a.x - c.x, a.y - c.y}), 2 * kPi);
    double theta = std::fabs(turn);
    double segment = r * r * (theta - std::sin(theta)) / 2;
    arcs += turn >= 0 ? -segment : segment;
}

double BearingOf(Vec2 v) {
    double b = GuardedAtan2(v.x, v.y);
    return b < 0 ? b + 2 * kPi : b;
}

Vec2 NearerPoint(Vec2 a, Vec2 b, Vec2 p) { return PlaneDistance(a, p) < PlaneDistance(b, p) ? a : b; }

}  // namespace cadastral
