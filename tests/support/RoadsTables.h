// Kvo tables of a roads shapefile written into a folder: roads.kvo (one
// shape field) and city.kvo (the roads' shape twice: the source's shape
// field, then "Centre").
#pragma once

#include <cstddef>
#include <string>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"

namespace testsupport {

// Writes both tables of the shapefile (no extension); the name of the
// source's shape field.
inline std::string WriteRoadsTables(const std::string& shapefile, const std::string& folder) {
    shptable::Source s = shptable::Load(shapefile, 0x900);
    shptable::Write(s, folder + "/roads", 0x900, 100);
    std::string shape;
    for (std::size_t i = 0; i < s.columns.size(); ++i)
        if (s.columns[i].form == shptable::ValueForm::Shape) {
            shape = s.columns[i].name;
            shptable::Column copy = s.columns[i];
            copy.name = "Centre";
            s.columns.push_back(copy);
            break;
        }
    shptable::Write(s, folder + "/city", 0x900, 100);
    return shape;
}

}  // namespace testsupport
