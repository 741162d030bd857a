// The object ids of a class's features that meet a where clause (the SQL
// of a layer's definition query), evaluated by GDAL over the class's file.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/data/interfaces.h"

namespace host {

// ids: ascending, without repeats. E_INVALIDARG for a clause GDAL refuses
// and E_FAIL for a class whose file GDAL cannot open (its workspace neither
// a shapefile folder nor a GeoPackage); why then names the file or the
// clause and GDAL's cause.
HRESULT ObjectIdsWhere(IHostFeatureClass* featureClass, const std::u16string& where, std::vector<std::int32_t>& ids,
                       std::u16string& why);

}  // namespace host

#pragma GCC visibility pop
