/*
 * Wraps a raster of the host so that the extraction can read its extent, cut it, resize it and
 * take it as a JPEG. The two creators export the bands of a dataset or a layer and wrap the
 * result; Clip wraps a further copy the same way.
 */
#include "extractor/raster/DDARaster.h"

#include "engine/core/geometry/shp.h"
#include "platform/com/error.h"
#include "platform/host/carto/interfaces.h"

namespace dda {

const BYTE* DDARaster::GetImage(int /*format: always JPEG*/, std::int32_t* byteCount) {
    // Cleared first, so a failed encoding cannot leave the bytes or the count of the previous
    // image behind.
    m_image.clear();
    if (byteCount) *byteCount = 0;
    if (!m_raster || FAILED(m_raster->EncodeJpeg(m_image)) || m_image.empty()) return nullptr;
    if (byteCount) *byteCount = static_cast<std::int32_t>(m_image.size());
    return m_image.data();
}

void DDARaster::GetExtent(CDoubleBox8* extent) {
    extent->kind = CDoubleBox8::kBox;
    if (!m_raster) throw _com_error(E_POINTER);
    const hostgp::Envelope& e = m_raster->Extent();
    extent->xmin = e.xmin;
    extent->ymin = e.ymin;
    extent->xmax = e.xmax;
    extent->ymax = e.ymax;
}

IDDARaster* DDARaster::Clip(const CDoubleBox8* extent) {
    // Without a raster the copy stays null, and the caller still gets a wrapper, one of width and
    // height 0.
    hostgp::Ref<hostraster::Raster> copy;
    if (m_raster) copy = m_raster->ClippedCopy({extent->xmin, extent->ymin, extent->xmax, extent->ymax});
    return NewDDA<DDARaster>(std::move(copy));
}

void DDARaster::SetSize(std::int32_t width, std::int32_t height) {
    if (!m_raster) throw _com_error(E_POINTER);
    HRESULT hr = m_raster->SetWidth(width);
    // Tried only once the width is accepted, so the error raised is that of the first refusal.
    if (SUCCEEDED(hr)) hr = m_raster->SetHeight(height);
    if (FAILED(hr)) throw _com_error(hr);
}

IDDARaster* CreateRaster(const hostraster::RasterDataset* source, const std::vector<int>& bands) {
    if (!source) return nullptr;
    hostgp::Ref<hostraster::Raster> raster;
    if (FAILED(hostraster::ExportRaster(*source, bands, raster)) || !raster) return nullptr;
    return NewDDA<DDARaster>(std::move(raster));
}

IDDARaster* CreateLayerRaster(const hostcarto::IRasterLayer& layer) {
    hostgp::Ref<hostraster::RasterDataset> dataset;
    if (FAILED(layer.OpenRaster(dataset)) || !dataset) return nullptr;
    return CreateRaster(dataset.get(), layer.GetBands());
}

}  // namespace dda
