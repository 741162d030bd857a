// The raster extraction task: one raster layer of the source map, the box
// to extract, the output file and a property set whose FORMAT chooses the
// extractor; and the builder that adds one such task per raster layer.
#pragma once

#include "engine/core/geometry/shp.h"
#include "engine/core/text/str_t.h"
#include "extractor/raster/Raster.h"
#include "extractor/tasks/Task.h"

#include <vector>

#include "platform/host/gp/Object.h"

namespace hostcarto {
class IRasterLayer;
}

namespace dda {

class DDARasterExtractionTask : public DDATask<IDDARasterExtractionTask> {
public:
    DDARasterExtractionTask(IDDARaster* raster, IDDAPropertySet* properties, const decore::str_t& outputPath,
                            const CDoubleBox8& extent)
        : m_raster(raster), m_properties(properties), m_outputPath(outputPath), m_extent(extent) {}

    const WCHAR* GetTypeName() override { return u"Raster Extraction Task"; }
    IDDARaster* GetRaster() override { return m_raster.AddRefGet(); }
    CDoubleBox8* GetExtent() override { return &m_extent; }
    const WCHAR* GetOutputPath() override { return m_outputPath.w_str(); }
    IDDAPropertySet* Properties() const { return m_properties.get(); }

protected:
    // Runs the extractor that the properties choose. Status 3 "Successful"
    // when it returns, 2 with message 11001 when the run was cancelled; a
    // missing application or extractor fails the task with a text.
    void RunStep(IDDATrackCancel* cancel) override;

private:
    DDAPtr<IDDARaster> m_raster;
    DDAPtr<IDDAPropertySet> m_properties;
    decore::str_t m_outputPath;
    CDoubleBox8 m_extent;
};

// A new task with one reference; it holds the raster (may be null: the run
// then fails) and the properties, and copies the path and the box.
DDARasterExtractionTask* CreateRasterExtractionTask(IDDARaster* raster, IDDAPropertySet* properties,
                                                    const decore::str_t& outputPath, const CDoubleBox8& extent);

// Adds to the group one raster task per raster layer, in the given order
// (the map's raster layers depth first in drawing order, as the raster layer
// walk of the host side lists them): properties a copy of the project's with
// FORMAT = RASTER_FORMAT, output OUTPUT_PATH "\" PREFIX layer name SUFFIX
// ".bin", named with message 10110. A layer name that would leave the
// output folder is made safe.
void CreateRasterExtractionTasks(IDDAGroupTask* group, const std::vector<hostgp::Ref<hostcarto::IRasterLayer>>& layers,
                                 IDDAPropertySet* projectProperties, const CDoubleBox8& box);

}  // namespace dda
