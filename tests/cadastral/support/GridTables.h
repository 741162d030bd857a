// The projected system of the grid tables and their reader.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cadastral::test {

inline const char* kMga56 =
    "PROJCS[\"GDA_1994_MGA_Zone_56\",GEOGCS[\"GCS_GDA_1994\",DATUM[\"D_GDA_1994\",SPHEROID[\"GRS_1980\",6378137,"
    "298.257222101]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],PROJECTION[\"Transverse_"
    "Mercator\"],PARAMETER[\"False_Easting\",500000],PARAMETER[\"False_Northing\",10000000],PARAMETER[\"Central_"
    "Meridian\",153],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0],UNIT[\"Meter\",1]]";

// The numbers of each row of a table in tests/data/cadastral ('#' lines are
// comments).
inline std::vector<std::vector<double>> Table(const std::string& name) {
    std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/cadastral/" + name);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::vector<double> row;
        double v;
        while (s >> v) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace cadastral::test
