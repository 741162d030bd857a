// A text job of a grid of lots, across x deep, 20 x 30 m each, on one plan:
// the points, [PLANS] and [PARCELS] with each lot's four lines. With jitter
// the corners sit a few millimetres off the grid (the same offsets in every
// call), so that an adjustment has something to do.
#pragma once

#include <cstdio>
#include <string>

namespace cadastral::test {

inline std::string LotGrid(int across, int deep, double x0, double y0, bool jitter) {
    std::string t = "[POINTS]\r\n";
    const double off[] = {0.004, -0.003, 0.002, -0.005, 0.001};
    char line[400];
    for (int j = 0, n = 1; j <= deep; ++j)
        for (int i = 0; i <= across; ++i, ++n) {
            const double dx = jitter ? off[n % 5] : 0.0, dy = jitter ? off[(n + 2) % 5] : 0.0;
            std::snprintf(line, sizeof line, "PT=%d,X=%.6f,Y=%.6f\r\n", n, x0 + 20 * i + dx, y0 + 30 * j + dy);
            t += line;
        }
    t += "\r\n[PLANS]\r\nName=\"DP7\",SurveyDate=\"1995-06-01\",Units=M\r\n\r\n[PARCELS]\r\n";
    for (int j = 0, lot = 1; j < deep; ++j)
        for (int i = 0; i < across; ++i, ++lot) {
            const int a = j * (across + 1) + i + 1, b = a + 1, c = b + across + 1, d = a + across + 1;
            std::snprintf(line, sizeof line,
                          "Plan=\"DP7\",Lot=\"%d\",Joined,&\r\n    From=%d,To=%d,Brg= 900000,Dist=20.0000,&\r\n"
                          "    From=%d,To=%d,Brg=  00000,Dist=30.0000,&\r\n    From=%d,To=%d,Brg=2700000,Dist=20.0000,&\r\n"
                          "    From=%d,To=%d,Brg=1800000,Dist=30.0000\r\n",
                          lot, a, b, b, c, c, d, d, a);
            t += line;
        }
    return t + "\r\n";
}

}  // namespace cadastral::test
