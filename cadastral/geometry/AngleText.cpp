#include "cadastral/geometry/AngleText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cadastral/geometry/Geodesy.h"
#include "cadastral/store/Values.h"

namespace cadastral {

namespace {
constexpr double kDegrees = 57.29577951308232;
int g_quadrant = 0;

void Put(char16_t* buffer, int at, const char* text) {
    for (int i = 0; text[i] != 0; ++i) buffer[at + i] = static_cast<char16_t>(text[i]);
}
void ZeroLead(char16_t* buffer, int at) {
    if (buffer[at] == u' ') buffer[at] = u'0';
}
int ClampDecimals(int decimals) { return decimals > 10 ? 10 : decimals; }

// Degrees, minutes and seconds of a non-negative value; seconds rounded to
// decimals (> 0) carry into the minutes and degrees instead of showing 60.
struct Fields {
    long long deg;
    int min;
    int sec;
    double s;  // seconds with their fraction, or the rounded seconds
};
Fields Split(double d, int decimals, bool rounds) {
    Fields f;
    f.deg = static_cast<long long>(d);
    double m = (d - static_cast<double>(f.deg)) * 60.0;
    f.min = static_cast<int>(m);
    f.s = (m - f.min) * 60.0;
    f.sec = static_cast<int>(f.s);
    if (rounds) {
        char t[64];
        std::snprintf(t, sizeof t, "%.*f", decimals, f.s);
        if (std::strtod(t, nullptr) >= 60.0) {
            f.s = 0.0;
            f.sec = 0;
            if (++f.min == 60) {
                f.min = 0;
                ++f.deg;
            }
        }
    }
    return f;
}

// A degree value that the fields can hold: not-a-number shows 0, values
// beyond a million degrees are taken modulo 360.
double Tame(double d) {
    if (!std::isfinite(d)) return 0.0;
    if (std::fabs(d) >= 1e6) d = std::fmod(d, 360.0);
    return d;
}

void WriteSeconds(char16_t* buffer, int at, const Fields& f, int decimals) {
    char t[64];
    std::snprintf(t, sizeof t, "%2d", f.sec);
    Put(buffer, at, t);
    if (decimals > 0) {
        std::snprintf(t, sizeof t, "%*.*f", decimals + 3, decimals, f.s);
        Put(buffer, at, t);
    }
    ZeroLead(buffer, at);
}
}  // namespace

void FormatDmsFields(double angle, char16_t* buffer, int decimals) {
    decimals = ClampDecimals(decimals);
    double d = Tame(angle * kDegrees);
    if (decimals <= 0) d += 1e-5;
    d = std::fmod(d, 360.0);
    if (d < 0) d += 360.0;
    if (d >= 360.0) d -= 360.0;
    Fields f = Split(d, decimals, decimals > 0);
    if (f.deg >= 360) f.deg -= 360;
    char t[32];
    std::snprintf(t, sizeof t, "%3lld", f.deg);
    Put(buffer, 0, t);
    buffer[3] = u' ';
    int minAt = decimals >= 0 ? 4 : 3;
    std::snprintf(t, sizeof t, "%2d", f.min);
    Put(buffer, minAt, t);
    ZeroLead(buffer, minAt);
    buffer[minAt + 2] = u' ';
    WriteSeconds(buffer, decimals >= 0 ? 7 : 5, f, decimals);
}

char16_t* FormatDms(double angle, char16_t* buffer, int decimals) {
    decimals = ClampDecimals(decimals);
    FormatDmsFields(angle, buffer, decimals);
    buffer[decimals < 0 ? 7 : (decimals == 0 ? 9 : decimals + 10)] = 0;
    return buffer;
}

void FormatQuadrantBearing(double bearing, char16_t* buffer) {
    double n = NormalizeAngle(bearing);
    const double tol = 4.848136811095368e-06;
    const char* cardinal = nullptr;
    if (std::fabs(n) < tol) cardinal = "NORTH     ";
    else if (std::fabs(n - kPi / 2) < tol) cardinal = "EAST      ";
    else if (std::fabs(n - kPi) < tol) cardinal = "SOUTH     ";
    else if (std::fabs(n - 3 * kPi / 2) < tol) cardinal = "WEST      ";
    if (cardinal != nullptr) {
        Put(buffer, 0, cardinal);
        return;
    }
    double b = std::isfinite(bearing) && bearing >= 0 && bearing < 2 * kPi ? bearing : n;
    double q = b < kPi / 2 ? b : (b < kPi ? kPi - b : (b < 3 * kPi / 2 ? b - kPi : 2 * kPi - b));
    FormatDmsFields(q, buffer, 0);
    buffer[3] = u'\u00B0';
    buffer[6] = u'\'';
    buffer[9] = b < kPi ? u'E' : u'W';
    buffer[0] = (b < kPi / 2 || b > 3 * kPi / 2) ? u'N' : u'S';
}

char16_t* FormatBearing(double bearing, char16_t* buffer, int decimals) {
    decimals = ClampDecimals(decimals);
    if (g_quadrant) {
        FormatQuadrantBearing(bearing, buffer);
        int end = 10;
        while (end > 0 && buffer[end - 1] == u' ') --end;
        buffer[end] = 0;
        return buffer;
    }
    FormatDmsFields(bearing, buffer, decimals);
    if (decimals < 0) {
        buffer[7] = 0;
        return buffer;
    }
    buffer[3] = u'\u00B0';
    buffer[6] = u'\'';
    int at = decimals == 0 ? 9 : decimals + 10;
    buffer[at] = u'"';
    buffer[at + 1] = 0;
    return buffer;
}

char16_t* FormatSignedDms(double angle, char16_t* buffer, int decimals) {
    decimals = ClampDecimals(decimals);
    double d = Tame(angle * kDegrees);
    if (decimals <= 0) d += d >= 0 ? 1e-5 : -1e-5;
    bool negative = d < 0;
    Fields f = Split(std::fabs(d), decimals, decimals > 0);
    char t[32];
    // The sign shows also when the degrees are 0.
    if (negative) std::snprintf(t, sizeof t, f.deg < 100 ? (f.deg < 10 ? "  -%lld" : " -%lld") : "-%lld", f.deg);
    else std::snprintf(t, sizeof t, "%4lld", f.deg);
    Put(buffer, 0, t);
    int at = static_cast<int>(std::strlen(t));  // 4 unless the degrees need more
    buffer[at] = u' ';
    int minAt = decimals >= 0 ? at + 1 : at;
    std::snprintf(t, sizeof t, "%2d", f.min);
    Put(buffer, minAt, t);
    ZeroLead(buffer, minAt);
    buffer[minAt + 2] = u' ';
    WriteSeconds(buffer, decimals >= 0 ? minAt + 3 : minAt + 2, f, decimals);
    if (decimals < 0) {
        buffer[minAt + 4] = 0;
        return buffer;
    }
    buffer[at] = u'\u00B0';
    buffer[minAt + 2] = u'\'';
    int end = minAt + 3 + (decimals == 0 ? 2 : decimals + 3);
    buffer[end] = u'"';
    buffer[end + 1] = 0;
    return buffer;
}

char16_t* FormatSignedDegMinSec(double angle, char16_t* buffer, int decimals, int style) {
    decimals = decimals < 0 ? 0 : ClampDecimals(decimals);
    double d = Tame(angle * kDegrees);
    bool negative = d < 0;
    if (negative) d = -d;
    d += 1.4e-9;
    Fields f = Split(d, decimals, true);
    char degText[32], t[96];
    if (negative) std::snprintf(degText, sizeof degText, f.deg < 100 ? (f.deg < 10 ? "  -%lld" : " -%lld") : "-%lld", f.deg);
    else std::snprintf(degText, sizeof degText, "%3lld", f.deg);
    if (style == 0) std::snprintf(t, sizeof t, "%s%02d", degText, f.min);
    else if (style == 1) std::snprintf(t, sizeof t, "%s %02d ", degText, f.min);
    else std::snprintf(t, sizeof t, "%s\xB0%02d'", degText, f.min);
    int n = 0;
    for (; t[n] != 0; ++n) buffer[n] = static_cast<char16_t>(static_cast<unsigned char>(t[n]));
    char sec[64];
    std::snprintf(sec, sizeof sec, "%*.*f", decimals + 3, decimals, f.s);
    for (int i = 0; sec[i] != 0; ++i) buffer[n++] = static_cast<char16_t>(sec[i]);
    buffer[n] = 0;
    return buffer;
}

double BearingOfVector(const double vector[2]) {
    double b = GuardedAtan2(vector[0], vector[1]);
    if (b < 0) b += 2 * kPi;
    return b;
}

int GetQuadrantBearings() { return g_quadrant; }
void SetQuadrantBearings(int value) { g_quadrant = value & 1; }

}  // namespace cadastral
