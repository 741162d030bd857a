/*
 * Builds one extraction task per raster layer and runs such a task through the extractor its
 * properties choose. The builder gives each task its own property set, which RunStep later passes
 * to the factory of the running application. The extractor receives the task itself and reads the
 * raster, box and output path back from it.
 */
#include "extractor/raster/RasterTask.h"

#include "extractor/dda/Messages.h"
#include "extractor/raster/DDARaster.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractorFactory.h"
#include "extractor/tasks/OutputNames.h"
#include "extractor/tasks/PropertyKeys.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/host/carto/interfaces.h"

namespace dda {

void DDARasterExtractionTask::RunStep(IDDATrackCancel* cancel) {
    auto* factory = CurrentApplicationAs<IDDAExtractorFactory>();
    if (!factory) throw decore::str_t(u"No extraction application is running");
    auto extractor = DDAPtr<IDDAExtractor>::Attach(factory->CreateExtractor(m_properties.get()));
    if (!extractor) throw decore::str_t(MissingExtractorText(m_properties.get()).c_str());
    // A failure leaves as an exception and so skips the status below.
    extractor->Extract(this, cancel);
    auto* map = dynamic_cast<IDDAMessageMap*>(cancel);
    // The application's messages stand in when the cancel object is null or carries none.
    if (!map) map = CurrentApplicationAs<IDDAMessageMap>();
    // The mobile raster extractor returns normally when cancelled, so the cancel object is asked
    // again to tell the two endings apart.
    if (cancel && !cancel->Continue())
        SetStatus(kCompletedWithErrors, MessageText(map, kMsgCancelled));
    else
        SetStatus(kSuccessful, MessageText(map, kMsgSuccessful));
}

DDARasterExtractionTask* CreateRasterExtractionTask(IDDARaster* raster, IDDAPropertySet* properties,
                                                    const decore::str_t& outputPath, const CDoubleBox8& extent) {
    return NewDDA<DDARasterExtractionTask>(raster, properties, outputPath, extent);
}

void CreateRasterExtractionTasks(IDDAGroupTask* group, const std::vector<hostgp::Ref<hostcarto::IRasterLayer>>& layers,
                                 IDDAPropertySet* props, const CDoubleBox8& box) {
    auto* messages = CurrentApplicationAs<IDDAMessageMap>();
    const std::u16string format = PropertyText(props, kRasterFormat);
    for (const auto& layer : layers) {
        // One copy per layer, so setting FORMAT does not touch the project's set.
        auto own = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
        if (auto* source = dynamic_cast<IDDAClone*>(props)) own->Clone(source);
        own->SetProperty(kFormat, format.c_str());
        // A layer whose raster does not open gets a task that fails with a
        // clear error when it runs; the other layers are still extracted.
        auto raster = DDAPtr<IDDARaster>::Attach(CreateLayerRaster(*layer));
        decore::str_t name(layer->GetName().c_str());
        decore::str_t file = decore::str_t(PropertyText(props, kPrefix).c_str()) + name +
                             decore::str_t(PropertyText(props, kSuffix).c_str());
        // Applied before the folder is joined on, whose own separators must stay.
        SafeFileName(file);
        const decore::str_t output = decore::str_t(PropertyText(props, kOutputPath).c_str()) + u"\\" + file + u".bin";
        auto task = DDAPtr<DDARasterExtractionTask>::Attach(
            CreateRasterExtractionTask(raster.get(), own.get(), output, box));
        task->SetName(MessageText(messages, kMsgRasterTask, {name.w_str()}).w_str());
        group->AddTask(task.get());
    }
}

}  // namespace dda
