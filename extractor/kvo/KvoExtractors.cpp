#include "extractor/kvo/KvoExtractors.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/table/TableDriver.h"
#include "extractor/dda/Geometry.h"
#include "extractor/dda/Messages.h"
#include "extractor/dda/PathHelpers.h"
#include "extractor/kvo/Cursor.h"
#include "extractor/kvo/Kvo2KvoWriter.h"
#include "extractor/kvo/KvoFieldMap.h"
#include "extractor/kvo/KvoWriter.h"
#include "extractor/kvo/Progress.h"
#include "extractor/kvo/ReadAhead.h"
#include "extractor/kvo/Rows.h"
#include "extractor/kvo/RunFolder.h"
#include "extractor/kvo/Worker.h"
#include "extractor/kvosource/BlockRun.h"
#include "extractor/kvowriter/WriteSet.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractorFactory.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertyKeys.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/wcrt.h"

namespace dda {
namespace {

constexpr int kRecordsPerBlock = 1000;
constexpr int kProgressEvery = 1231;

[[noreturn]] void Fail(const std::u16string& text) { throw decore::str_t(text.c_str()); }

const decore::shp_t& ShapeOf(const decore::gis_variant_t& v) {
    return *std::launder(reinterpret_cast<const decore::shp_t*>(v.Payload()));
}

std::u16string Property(IDDAExtractionTask* task, const WCHAR* key) {
    auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    return PropertyText(properties.get(), key);
}

IDDAExtractionTask* ExtractionTaskOf(IDDATask* task, DDAPtr<IDDATask>& holder) {
    if (auto* group = dynamic_cast<IDDAGroupTask*>(task)) {
        holder = DDAPtr<IDDATask>::Attach(group->GetTaskCount() > 0 ? group->GetTask(0) : nullptr);
        return dynamic_cast<IDDAExtractionTask*>(holder.get());
    }
    return dynamic_cast<IDDAExtractionTask*>(task);
}

using Progress = ExtractionProgress;

bool Cancelled(IDDATrackCancel* cancel) { return cancel && !cancel->Continue(); }

bool IsKvoPath(const WCHAR* path) {
    return _wcsicmp(GetExtension(str_t(path ? path : u"")).w_str(), u".kvo") == 0;
}

std::u16string OutputPath(IDDAExtractionTask* task) {
    return std::u16string(task->GetOutputPath() ? task->GetOutputPath() : u"") + Property(task, kFileExt);
}

class KvoFullExtractor : public IDDAExtractor {
public:
    const WCHAR* GetFileExtension() override { return u".kvo"; }

    int Extract(IDDATask* given, IDDATrackCancel* cancel) override {
        DDAPtr<IDDATask> holder;
        IDDAExtractionTask* task = ExtractionTaskOf(given, holder);
        if (!task) Fail(u"Invalid extraction tasks!");
        Progress progress(cancel);
        if (cancel && !cancel->Continue()) return 0;
        progress.Show(true);
        auto* factory = CurrentApplicationAs<IDDACursorFactory>();
        if (!factory) Fail(u"No feature cursor factory");
        auto cursor = DDAPtr<IDDAFeatureCursor>::Attach(factory->CreateCursor(given));
        // A cursor that cannot be made is an error, never an empty source.
        if (!cursor) Fail(u"Can't open a feature cursor over " + std::u16string(task->GetSourcePath()));

        const ExtractionGrid grid = MakeExtractionGrid(OutputClipExtent(task));
        const CDoubleBox8 extent = grid.Extent();
        const std::u16string output = OutputPath(task);
        kvodb_utils::RemoveFolderWriteLeftovers(GetPathFolder(str_t(output.c_str()), false).w_str());
        RunFolder folder(output);
        int total = 0;
        {
            Pass pass;  // closed before the folder is cleared
            const int n = FirstPass(pass, cursor.get(), grid, extent, folder, cancel, progress);
            // The source is read: its cursor, with the rows it keeps for
            // reuse, goes before the second pass holds blocks of its own,
            // and the pages they took go back to the system.
            cursor.reset();
            ::malloc_trim(0);
            // A cancelled run writes no output: an older table stays as it was.
            if (n > 0 && !Cancelled(cancel)) total = SecondPass(pass, task, extent, cancel, progress);
            if (total > 0 && IsKvoPath(task->GetSourcePath()))
                QO::RebuildSourceIndexes(task->GetSourcePath(), output.c_str(), cancel);
        }
        // The passes' blocks, records and coders are gone: their pages go
        // back to the system before the steps after the extraction run.
        ::malloc_trim(0);
        progress.Done();
        return total;
    }

private:
    struct Pass {
        std::unique_ptr<BoxRecordFile> boxes;
        std::unique_ptr<SpatialBlockGrid> grid;
        DDAPtr<IDDAOIDMapEdit> order;
        std::u16string table;
        // The table's records, kept while it is written: the second pass
        // reads them instead of decoding the table again.
        std::unique_ptr<RecordFile> records;
    };

    static int FirstPass(Pass& pass, IDDAFeatureCursor* cursor, const ExtractionGrid& grid, const CDoubleBox8& extent,
                         RunFolder& folder, IDDATrackCancel* cancel, Progress& progress) {
        pass.boxes = std::make_unique<BoxRecordFile>(folder.Path(), 10000);
        pass.grid = std::make_unique<SpatialBlockGrid>(grid.Box(), pass.boxes.get(), kRecordsPerBlock, 10, 0.15f, nullptr);
        pass.order = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
        pass.table = folder.NewName() + u".kvo";
        int n = 0;
        {
            KvoWriter writer(pass.table.c_str(), extent, kRecordsPerBlock);
            try {
                pass.records = std::make_unique<RecordFile>(win32::HostPath(folder.Path().c_str()));
                writer.KeepRecords(pass.records.get());
            } catch (const std::exception&) {
                // The second pass decodes the table instead.
            }
            // Two buffers: one block is coded on a helper thread while the
            // cursor fills the other. The helper touches only the rows of its
            // buffer (never their last reference: the buffer keeps one) and
            // the writer; a buffer is emptied here once its block is written.
            RowCursorEdit buffers[2];
            int fill = 0;
            bool first = true;
            Worker writing;  // declared after the buffers: waited for before they go
            auto hand = [&](bool last) {
                writing.Wait();
                buffers[1 - fill].Clear();
                RowCursorEdit& rows = buffers[fill];
                rows.Reset();
                // The first block sets the writer up and the last one ends
                // the pass: both are written here. A helper also lets
                // the rows it wrote go.
                if (first || last) writer.Write(rows);
                else writing.Start([&writer, &rows] {
                    writer.Write(rows);
                    rows.Clear();
                });
                first = false;
                fill = 1 - fill;
            };
            // The source is read ahead on a thread of its own; declared
            // after the buffers, it stops before they go.
            FeatureReadAhead source(cursor);
            for (;;) {
                RowCursorEdit& rows = buffers[fill];
                auto feature = DDAPtr<IDDAFeature>::Attach(source.Next());
                if (!feature) break;
                IntBox box;
                const int s = feature->GetShapeFieldIndex();
                const decore::gis_variant_t* value = s >= 0 ? feature->GetValue(s) : nullptr;
                if (value && value->Kind() == decore::ValueKind::Shape) {
                    decore::shp_t shape = ShapeOf(*value);
                    CDoubleBox8 e;
                    shape.GetEnvelope(e);
                    box = grid.BoxOf(e);
                }
                pass.grid->Add(box);
                rows.Add(feature.get());
                pass.order->AddOID(feature->GetOID());
                // From here only the buffer holds the row: once handed over,
                // its count is the helper's to change.
                feature.reset();
                if (rows.Count() >= static_cast<std::size_t>(kRecordsPerBlock)) hand(false);
                if (Cancelled(cancel)) break;
                if (n % kProgressEvery == 0) progress.Text(kMsgFeaturesProcessed, n);
                ++n;
            }
            if (buffers[fill].Count() > 0) hand(true);
            writing.Wait();
        }
        return n;
    }

    static int SecondPass(Pass& pass, IDDAExtractionTask* task, const CDoubleBox8& extent, IDDATrackCancel* cancel,
                          Progress& progress) {
        const int blocks = pass.grid->CountBlocks();
        auto map = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
        auto* taskMap = dynamic_cast<IDDAOIDMapEdit*>(map.get());
        if (!taskMap) Fail(u"The task has no object-id map");
        if (progress.bar) {
            progress.bar->SetRange(0, blocks);
            progress.bar->Show(false);
        }
        // The output order's ids go to the task's map once the table is in
        // place: a cancelled or failed table leaves the map as it was.
        std::vector<int> ids;
        ids.reserve(static_cast<std::size_t>(pass.order->GetCount()));
        {
            // The writer, with its record places and buffers, goes before
            // the map is filled.
            Kvo2KvoWriter writer(OutputPath(task).c_str(), extent, kRecordsPerBlock, blocks);
            writer.UseRecords(std::move(pass.records));
            const decore::str_t source(pass.table.c_str());
            for (SpatialBlockGrid* node = pass.grid->First(); node; node = pass.grid->Next(node)) {
                if (Cancelled(cancel)) break;
                const std::vector<std::uint32_t>* records = pass.grid->GetRecords(node);
                if (!records) continue;
                writer.AppendBlock(source, records->data(), static_cast<int>(records->size()));
                for (std::uint32_t r : *records) ids.push_back(pass.order->GetSourceOID(static_cast<int>(r)));
                if (progress.bar) progress.bar->Step();
                progress.Text(kMsgExtracted, static_cast<int>(ids.size()));
            }
            // Asked once more: a cancel up to the last block's end keeps the
            // older table.
            if (Cancelled(cancel)) {
                writer.Abort();
                return 0;
            }
            writer.Close();
        }
        // The map takes its runs in one allocation, not by doubling.
        if (auto* runs = dynamic_cast<DDARangeOIDMap*>(taskMap)) runs->ReserveRuns(CountRuns(ids));
        for (int id : ids) taskMap->AddOID(id);
        return static_cast<int>(ids.size());
    }
};

// The block extraction of a Kvo source table. Sources that do not open as
// Kvo tables go through the full extraction instead.
class KvoBlockExtractor : public IDDAExtractor {
public:
    const WCHAR* GetFileExtension() override { return u".kvo"; }

    int Extract(IDDATask* given, IDDATrackCancel* cancel) override {
        IDDATask* run = PrepareTasks(given);
        auto* task = dynamic_cast<IDDAExtractionTask*>(run);
        Progress progress(cancel);
        progress.Text(kMsgAnalyzing);
        progress.Show(true);
        const str_t source(task->GetSourcePath() ? task->GetSourcePath() : u"");
        try {
            OpenSource(source);
        } catch (...) {
            m_table.reset();
        }
        if (!m_table) return Fallback(run, task, source, cancel);
        return QO::RunKvoBlockExtraction(m_tasks, m_positions, m_table.get(), cancel);
    }

private:
    // The task to work on: a group's first child, every child an
    // extraction task. Each task's SHAPEFIELD position is checked: a
    // decimal number (empty for 0), ascending across the tasks.
    IDDATask* PrepareTasks(IDDATask* given) {
        m_children.clear();
        m_tasks.clear();
        m_positions.clear();
        m_table.reset();
        int previous = -1;
        auto position = [&](IDDATask* task) {
            auto* extraction = dynamic_cast<IDDAExtractionTask*>(task);
            if (!extraction || dynamic_cast<IDDAGroupTask*>(task)) Fail(u"Invalid extraction tasks!");
            const std::u16string text = Property(extraction, kShapeField);
            long k = 0;
            for (char16_t c : text) {
                if (c < u'0' || c > u'9' || k > 1000000) Fail(u"Invalid SHAPEFIELD \"" + text + u"\" of an extraction task");
                k = 10 * k + (c - u'0');
            }
            if (k <= previous) Fail(u"The SHAPEFIELD positions of the grouped extraction tasks are not ascending");
            previous = static_cast<int>(k);
            m_tasks.push_back(extraction);
            m_positions.push_back(previous);
        };
        if (auto* group = dynamic_cast<IDDAGroupTask*>(given)) {
            const int n = group->GetTaskCount();
            for (int i = 0; i < n; ++i) {
                m_children.push_back(DDAPtr<IDDATask>::Attach(group->GetTask(i)));
                position(m_children.back().get());
            }
            if (n == 0) Fail(u"Invalid extraction tasks!");
            return m_children.front().get();
        }
        position(given);
        return given;
    }

    void OpenSource(const str_t& source) {
        const int dot = source.rfind(u'.');
        const str_t base = dot >= 0 ? source.left(dot) : source;
        const WCHAR* projection = nullptr;
        str_t found;
        for (const char16_t* extension : {u".prj", u".proj", u".kvo.prj", u".kvo.proj"}) {
            found = win32::FindWithExtension(std::u16string(base.w_str()), extension).c_str();
            if (!found.empty()) {
                projection = found.w_str();
                break;
            }
        }
        Ref<kvodb_utils::CTableDriver> table(kvodb_utils::CreateTableDriver());
        table->Open(source.w_str(), projection, nullptr);
        table->LoadBlocks();
        KvoFieldMap layout;  // a table whose fields cannot be read is no Kvo source
        layout.Build(table.get(), CDoubleBox8{});
        m_table = std::move(table);
    }

    int Fallback(IDDATask* run, IDDAExtractionTask* task, const str_t& source, IDDATrackCancel* cancel) {
        if (_wcsicmp(GetExtension(source).w_str(), u".kvo") == 0)
            throw std::pair<int, decore::str_t>(kMsgInvalidSourceKvo, source);
        auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
        auto* edit = dynamic_cast<IDDAPropertySetEdit*>(properties.get());
        if (!edit) Fail(u"Can't extract to KVO");
        edit->SetProperty(kKvoType, u"FULL");
        run->Run(cancel);
        auto map = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
        return map ? map->GetCount() : 0;
    }

    std::vector<DDAPtr<IDDATask>> m_children;
    std::vector<IDDAExtractionTask*> m_tasks;
    std::vector<int> m_positions;
    Ref<kvodb_utils::CTableDriver> m_table;
};

}  // namespace

// ---- Grid ---------------------------------------------------------------------------

namespace {
std::uint32_t GridValue(double v, double origin, double scale) {
    const double g = std::trunc((v - origin) * scale);
    if (!(g > 0)) return 0;  // also NaN
    if (g >= static_cast<double>(kGridMax)) return kGridMax;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(g));
}
}  // namespace

std::uint32_t ExtractionGrid::X(double x) const { return GridValue(x, xmin, scale); }
std::uint32_t ExtractionGrid::Y(double y) const { return GridValue(y, ymin, scale); }
IntBox ExtractionGrid::Box() const { return {0, 0, X(xmax), Y(ymax)}; }

IntBox ExtractionGrid::BoxOf(const CDoubleBox8& e) const {
    if (e.BaseKind() != CDoubleBox8::kBox) return {};
    return {X(e.xmin), Y(e.ymin), X(e.xmax), Y(e.ymax)};
}

CDoubleBox8 ExtractionGrid::Extent() const {
    CDoubleBox8 e;
    e.kind = CDoubleBox8::kBox;
    e.xmin = xmin;
    e.xmax = xmax;
    e.ymin = ymin;
    e.ymax = ymax;
    return e;
}

ExtractionGrid MakeExtractionGrid(const CDoubleBox8& extent) {
    ExtractionGrid g;
    if (extent.BaseKind() != CDoubleBox8::kBox) return g;
    const double dx = 0.01 * (extent.xmax - extent.xmin), dy = 0.01 * (extent.ymax - extent.ymin);
    g.xmin = extent.xmin - dx;
    g.xmax = extent.xmax + dx;
    g.ymin = extent.ymin - dy;
    g.ymax = extent.ymax + dy;
    const double side = std::max(g.xmax - g.xmin, g.ymax - g.ymin);
    g.scale = side > 0 ? static_cast<double>(kGridMax) / side : 1.0;
    return g;
}

CDoubleBox8 OutputClipExtent(IDDAExtractionTask* task) {
    CDoubleBox8 extent;
    auto clip = DDAPtr<IDDAGeometry>::Attach(task->GetClipGeometry());
    if (!clip) return extent;
    auto* environment = CurrentApplicationAs<IDDAGeometryEnvironment>();
    auto own = DDAPtr<IDDASpatialReference>::Attach(GeometrySpatialReference(clip.get()));
    DDAPtr<IDDASpatialReference> output;
    if (environment) {
        const std::u16string prj = Property(task, kOutPrjString);
        output = DDAPtr<IDDASpatialReference>::Attach(prj.empty() ? environment->GetTaskSpatialReference(task)
                                                                  : environment->CreateSpatialReferenceFromText(prj.c_str()));
    }
    if (own && output && !output->IsEqual(own.get())) {
        auto projected = DDAPtr<IDDAGeometry>::Attach(output->ProjectGeometry(clip.get()));
        if (projected && GetGeometryExtent(projected.get(), extent) > 0) return extent;
    }
    if (GetGeometryExtent(clip.get(), extent) == 0) extent.SetEmpty();
    return extent;
}

IDDAExtractor* CreateKvoFullExtractor() { return NewDDA<KvoFullExtractor>(); }
IDDAExtractor* CreateKvoBlockExtractor() { return NewDDA<KvoBlockExtractor>(); }
IDDAExtractor* CreateKvoBlockClipExtractor() { return NewDDA<KvoBlockExtractor>(); }

void RegisterKvoExtractors() {
    SetExtractorCreator("KVO_FullExtractor", &CreateKvoFullExtractor);
    SetExtractorCreator("KVO_BlockExtractor", &CreateKvoBlockExtractor);
    SetExtractorCreator("KVO_BlockClipExtractor", &CreateKvoBlockClipExtractor);
}

}  // namespace dda
