/*
 * Finds which features of a class meet a where clause by letting GDAL evaluate it on the file
 * behind the class. The workspace gives the file's path and the dataset gives the layer's name;
 * GDAL opens the file read-only, filters that layer and is walked to its end. A failure at any
 * step leaves ids empty and puts the cause in why.
 */
#include "platform/host/data/where_clause.h"

#include <algorithm>
#include <memory>

#include "platform/com/variant.h"
#include "platform/host/gdal_on_demand.h"
#include "platform/win32/paths.h"

namespace host {

namespace {

// Takes over b and frees it whether or not the call succeeded; a failed call or a null b gives an
// empty string.
std::u16string Take(HRESULT hr, BSTR b) {
    std::u16string out = SUCCEEDED(hr) && b ? std::u16string(b) : std::u16string();
    SysFreeString(b);
    return out;
}

std::u16string Wide(const char* s) { return win32::Utf16FromUtf8(s ? s : ""); }

struct DatasetCloser {
    void operator()(void* d) const { GDALClose(d); }
};

}  // namespace

HRESULT ObjectIdsWhere(IHostFeatureClass* featureClass, const std::u16string& where, std::vector<std::int32_t>& ids,
                       std::u16string& why) {
    ids.clear();
    why.clear();
    _com_ptr_t<IHostDataset> dataset(featureClass);
    _com_ptr_t<IHostWorkspace> workspace;
    if (!dataset || FAILED(dataset->GetWorkspace(&workspace)) || !workspace) {
        why = u"the class has no workspace";
        return E_FAIL;
    }
    BSTR b = nullptr;
    HRESULT hr = workspace->GetPathName(&b);
    const std::u16string path = Take(hr, b);
    b = nullptr;
    hr = dataset->GetName(&b);
    const std::u16string name = Take(hr, b);

    GDALAllRegister();
    const std::string file = win32::HostPath(path);
    std::unique_ptr<void, DatasetCloser> ds(GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    OGRLayerH layer = ds ? GDALDatasetGetLayerByName(ds.get(), win32::HostPath(name).c_str()) : nullptr;
    if (!layer) {
        why = path + u": cannot be read for class " + name + (ds ? u"" : u" (" + Wide(CPLGetLastErrorMsg()) + u")");
        return E_FAIL;
    }
    CPLErrorReset();
    if (OGR_L_SetAttributeFilter(layer, win32::HostPath(where).c_str()) != OGRERR_NONE) {
        why = path + u": the definition query \"" + where + u"\" of " + name + u" is refused: " + Wide(CPLGetLastErrorMsg());
        return E_INVALIDARG;
    }
    // Only the ids are wanted, so the geometry is not read. The list ends with a null.
    const char* ignored[] = {"OGR_GEOMETRY", nullptr};
    OGR_L_SetIgnoredFields(layer, ignored);
    OGR_L_ResetReading(layer);
    // A null feature means either the end or a failure, so the error state is cleared here and
    // checked after the loop.
    CPLErrorReset();
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        ids.push_back(static_cast<std::int32_t>(OGR_F_GetFID(f)));
        OGR_F_Destroy(f);
    }
    if (CPLGetLastErrorType() >= CE_Failure) {
        why = path + u": the definition query \"" + where + u"\" of " + name + u" failed: " + Wide(CPLGetLastErrorMsg());
        ids.clear();
        return E_INVALIDARG;
    }
    // unique drops only neighbours, so the sort comes first: 7, 3, 7 becomes 3, 7, 7 and then 3,
    // 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return S_OK;
}

}  // namespace host
