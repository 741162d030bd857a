/*
 * Runs one extraction from a source table into one output container, block by block, for one or
 * more shape fields. Prepare reads the clip mode, boundary and reprojection from the first task;
 * WriteOutput then selects blocks by extent, checks them, opens the writer and declares the
 * columns. BlockLoop re-codes or copies the selected blocks and gathers a RecodedBlock for each
 * output block, from which the logical fields and spatial indexes are written last. Finish commits
 * or drops the output, and attribute indexes are rebuilt only from a committed one. A failure
 * midway leaves the writer to its holder, which aborts it.
 */
#include "extractor/kvosource/BlockRun.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "engine/Bixx/build/IxxBuildEntry.h"
#include "engine/core/runtime/Exceptions.h"
#include "extractor/dda/Geometry.h"
#include "extractor/kvo/Cursor.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/kvo/KvoWriter.h"
#include "extractor/kvo/Progress.h"
#include "extractor/kvosource/RecodeBlock.h"
#include "extractor/kvosource/StatusInfo.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertyKeys.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/win32/crt.h"
#include "platform/win32/wcrt.h"

namespace QO {

namespace fmt = kvodb_utils;
using dda::DDAPtr;

namespace {

constexpr std::int64_t kShapeRowBytes = 64;
// 2147483647 / 64 rounds down to 33554431 rows, the largest count whose shape records still fit in
// a signed 32-bit size.
constexpr int kMaxBlockRows = static_cast<int>(std::numeric_limits<std::int32_t>::max() / kShapeRowBytes);

// The property set is fetched anew on each call, and the attached pointer gives its reference back
// on return.
std::u16string Property(dda::IDDAExtractionTask* task, const WCHAR* key) {
    auto properties = DDAPtr<dda::IDDAPropertySet>::Attach(task->GetProperties());
    return dda::PropertyText(properties.get(), key);
}

// A null output path counts as empty, so the result is then just the extension.
std::u16string OutputPath(dda::IDDAExtractionTask* task) {
    return std::u16string(task->GetOutputPath() ? task->GetOutputPath() : u"") + Property(task, dda::kFileExt);
}

CDoubleBox8 Box(double xmin, double ymin, double xmax, double ymax) {
    CDoubleBox8 b;
    b.kind = CDoubleBox8::kBox;
    b.xmin = xmin, b.ymin = ymin, b.xmax = xmax, b.ymax = ymax;
    return b;
}

// Adds b to the union u (an empty u takes b).
void Unite(CDoubleBox8& u, const CDoubleBox8& b) {
    // A box of another kind is no extent: it neither changes u nor counts as a point at the
    // origin.
    if (b.BaseKind() != CDoubleBox8::kBox) return;
    if (u.BaseKind() != CDoubleBox8::kBox) {
        u = b;
        return;
    }
    u.xmin = std::min(u.xmin, b.xmin), u.ymin = std::min(u.ymin, b.ymin);
    u.xmax = std::max(u.xmax, b.xmax), u.ymax = std::max(u.ymax, b.ymax);
}

// trunc((v - origin) / unit) toward zero, held within 64 bits.
std::int64_t GridValue(double v, double origin, double unit) {
    // With origin 10 and unit 0.5, 12.5 gives 5, and 9.9 gives -0.2, which truncates to 0.
    const double g = std::trunc((v - origin) / unit);
    // Only NaN differs from itself; it becomes 0 because converting it to an integer is undefined.
    if (!(g == g)) return 0;
    // 9.2e18 lies a little under 2^63, so whatever passes both tests can be cast without leaving
    // the 64-bit range.
    if (g >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (g <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(g);
}

// A box in 32-bit grid integers; a side past 32 bits raises rather than wraps.
void GridBox32(const CDoubleBox8& b, double x0, double y0, double unit, std::int32_t out[4]) {
    // The sides are worked out in 64 bits first, so the range test sees the true value. With a
    // unit of 0.001, a side 3000000 from the origin gives 3000000000, past 2147483647, and raises.
    const std::int64_t v[4] = {GridValue(b.xmin, x0, unit), GridValue(b.ymin, y0, unit), GridValue(b.xmax, x0, unit),
                               GridValue(b.ymax, y0, unit)};
    for (int i = 0; i < 4; ++i) {
        if (v[i] < std::numeric_limits<std::int32_t>::min() || v[i] > std::numeric_limits<std::int32_t>::max())
            throw decore::str_t(u"A block extent lies outside the output grid");
        out[i] = static_cast<std::int32_t>(v[i]);
    }
}

// The boundary tests over the application's topological operator. Without
// a boundary everything lies inside.
class OperatorBoundary : public BoundaryTests {
public:
    // Neither pointer is owned; both must outlive this object. The operator may be null as long as
    // the boundary is null too, since each test looks at the boundary first.
    OperatorBoundary(dda::IDDATopologicalOperator* op, decore::shp_t* boundary) : m_op(op), m_boundary(boundary) {}
    bool ContainsBox(const CDoubleBox8& box) override { return !m_boundary || m_op->ContainsExtent(m_boundary, &box); }
    bool DisjointBox(const CDoubleBox8& box) override { return m_boundary && m_op->IsDisjointFromExtent(m_boundary, &box); }
    bool Contains(const decore::shp_t& s) override {
        // The operator's interface takes non-const shapes, hence the cast here and in the tests
        // below.
        return !m_boundary || m_op->Contains(m_boundary, const_cast<decore::shp_t*>(&s));
    }
    bool Disjoint(const decore::shp_t& s) override {
        return m_boundary && m_op->IsDisjoint(m_boundary, const_cast<decore::shp_t*>(&s));
    }
    bool Clip(const decore::shp_t& s, decore::shp_t* clipped) override {
        if (!m_boundary) {
            *clipped = s;
            return true;
        }
        // Intersect hands over a new shape that is owned here. A null result means nothing could
        // be cut out, and clipped is then left untouched.
        std::unique_ptr<decore::shp_t> cut(m_op->Intersect(const_cast<decore::shp_t*>(&s), m_boundary));
        if (!cut) return false;
        *clipped = std::move(*cut);
        return true;
    }

private:
    dda::IDDATopologicalOperator* m_op;
    decore::shp_t* m_boundary;
};

// The container writer as the re-coding sees it.
class WriterOutput : public RecodeOutput {
public:
    explicit WriterOutput(fmt::IKVOFileWriter* writer) : m_writer(writer) {}
    int AddBlock(int rows) override {
        m_writer->addBlock(static_cast<std::uint32_t>(rows));
        // Blocks are numbered from 0 in the order they are added; this number is what
        // WriteMiniblock expects as its block.
        return m_blocks++;
    }
    void WriteMiniblock(int block, int field, const std::vector<BYTE>& bytes) override {
        m_writer->writeMiniblock(block, field, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    int Blocks() const { return m_blocks; }

private:
    fmt::IKVOFileWriter* m_writer;
    int m_blocks = 0;
};

// Owns the writer for the whole run. While open is set, destruction aborts the output, so an
// exception between opening and Finish leaves no half-written container open.
struct WriterHolder {
    fmt::IKVOFileWriter* writer = nullptr;
    bool open = false;
    ~WriterHolder() {
        if (!writer) return;
        if (open) {
            // A destructor that throws while another exception unwinds would end the process, so a
            // failing abort is dropped.
            try {
                writer->abort();
            } catch (...) {
            }
        }
        writer->Release();
    }
};

// One object serves one run: the field map, boundary, grid and list of output blocks are filled in
// the order Run and WriteOutput go through them, and nothing resets them for a second run.
class KvoBlockRun {
public:
    KvoBlockRun(const std::vector<dda::IDDAExtractionTask*>& tasks, const std::vector<int>& positions,
                fmt::CTableDriver* table, dda::IDDATrackCancel* cancel)
        : m_tasks(tasks), m_positions(positions), m_table(table), m_cancel(cancel), m_progress(cancel) {
        // The first task speaks for all of them: properties, clip geometry, output path and
        // object-id map are read from it. The other tasks matter through their positions.
        m_task = tasks.at(0);
    }

    int Run() {
        Prepare();
        m_progress.Text(dda::kMsgAnalyzing);
        m_progress.Show(true);
        const int written = WriteOutput();
        const bool go = Continue();
        // WriteOutput has closed the output by now, so the rebuild can open it by path. An output
        // without features was dropped and has nothing to index.
        if (go && written > 0)
            RebuildSourceIndexes(m_task->GetSourcePath(), OutputPath(m_task).c_str(), m_cancel);
        m_progress.Done();
        return written;
    }

private:
    // Without a cancel object the run never stops early.
    bool Continue() { return !m_cancel || m_cancel->Continue(); }

    void Prepare() {
        const std::u16string clip = Property(m_task, dda::kClipType);
        // These values are compared exactly, and an unknown or empty one means clipping; the type
        // on the next line is compared without regard to case.
        m_clipMode = clip == u"NOCLIPPING" ? kNoClipping : clip == u"SKIP" ? kSkip : kClip;
        m_clipBlocks = _wcsicmp(Property(m_task, dda::kKvoType).c_str(), u"CLIPBLOCKS") == 0;
        m_clip = DDAPtr<dda::IDDAGeometry>::Attach(m_task->GetClipGeometry());
        auto* environment = dda::CurrentApplicationAs<dda::IDDAGeometryEnvironment>();
        if (environment) m_operator = DDAPtr<dda::IDDATopologicalOperator>::Attach(environment->CreateTopologicalOperator());
        if (m_clip) {
            if (!dda::GeometryToShape(m_clip.get(), m_boundary)) throw decore::str_t(u"The boundary cannot be read");
            // The operator is needed only when blocks are re-coded against the boundary;
            // whole-block copying never calls it, so its absence is accepted there.
            if (!m_operator && m_clipBlocks) throw decore::str_t(u"No topological operator for the boundary");
            m_hasBoundary = true;
        }
        const std::u16string prj = Property(m_task, dda::kOutPrjString);
        // Reprojection needs a clip geometry, because the source reference is taken from it. With
        // no clip or no output text the shapes keep their stored coordinates.
        if (environment && !prj.empty() && m_clip) {
            m_output = DDAPtr<dda::IDDASpatialReference>::Attach(environment->CreateSpatialReferenceFromText(prj.c_str()));
            m_source = DDAPtr<dda::IDDASpatialReference>::Attach(dda::GeometrySpatialReference(m_clip.get()));
            if (!m_output) throw decore::str_t(u"OUTPRJSTRING names no spatial reference");
            // Equal references leave m_reproject false, so the stored shape bytes can be copied
            // without decoding them.
            m_reproject = m_source && !m_output->IsEqual(m_source.get());
            if (m_reproject) OutputGrid();
        }
    }

    // The grid of the reprojected shapes: the project boundary's extent
    // grown by 1 % a side, in the output spatial reference.
    void OutputGrid() {
        auto* application = dda::CurrentApplicationAs<dda::IDDAApplication>();
        auto project = DDAPtr<dda::IDDAProject>::Attach(application ? application->GetProject() : nullptr);
        auto boundary = DDAPtr<dda::IDDAGeometry>::Attach(project ? project->GetBoundary() : nullptr);
        // Without a project boundary the task's own clip geometry sets the grid; OutputGrid runs
        // only when there is one.
        if (!boundary) boundary = m_clip;
        CDoubleBox8 e;
        auto own = DDAPtr<dda::IDDASpatialReference>::Attach(dda::GeometrySpatialReference(boundary.get()));
        auto projected = own && !m_output->IsEqual(own.get())
                             ? DDAPtr<dda::IDDAGeometry>::Attach(m_output->ProjectGeometry(boundary.get()))
                             : boundary;
        if (!projected || dda::GetGeometryExtent(projected.get(), e) == 0)
            throw decore::str_t(u"The project boundary has no extent in the output spatial reference");
        // An extent 200 wide gains 2 on the left and 2 on the right, so shapes reaching slightly
        // past the boundary still lie at or above the grid's origin.
        const double dx = 0.01 * (e.xmax - e.xmin), dy = 0.01 * (e.ymax - e.ymin);
        const CDoubleBox8 grown = Box(e.xmin - dx, e.ymin - dy, e.xmax + dx, e.ymax + dy);
        // The scale counts grid steps per coordinate unit and the grid unit is its inverse: a
        // scale of 1000 gives a unit of 0.001.
        m_gridUnit = 1.0 / dda::ComputeCoordinateScale(grown);
        m_gridX = grown.xmin;
        m_gridY = grown.ymin;
    }

    bool IsNamed(int p) const { return std::find(m_taskFields.begin(), m_taskFields.end(), p) != m_taskFields.end(); }
    // Shape columns no task asks for are left out of the output; every other column goes along.
    bool Kept(int p) const { return !IsShapeColumn(m_map, p) || IsNamed(p); }
    int LogicalOf(int p) const { return m_map.FindLogicalField(p); }

    // Everything that can be checked about the source is checked before the writer opens, so a bad
    // position or block creates no output. From the opening on, the order is fixed: column
    // declarations, blocks, logical fields, spatial indexes, Finish.
    int WriteOutput() {
        CDoubleBox8 extent;
        if (m_clip) dda::GetGeometryExtent(m_clip.get(), extent);
        else extent = Box(-1e308, -1e308, 1e308, 1e308);  // no boundary: every block
        // Leaving here still goes through Finish, which closes the source; no writer exists yet,
        // so the result is 0.
        if (extent.BaseKind() != CDoubleBox8::kBox || !Continue() || !m_map.Build(m_table, extent)) return Finish();
        const auto& shapes = m_map.GeometryColumns();
        // A position counts among the table's shape columns, not among its fields, and one out of
        // range is reported as an invalid source.
        for (int k : m_positions)
            if (k < 0 || static_cast<std::size_t>(k) >= shapes.size())
                throw std::pair<int, decore::str_t>(dda::kMsgInvalidSourceKvo, decore::str_t(m_task->GetSourcePath()));
        m_taskFields.clear();
        for (int k : m_positions) m_taskFields.push_back(shapes[static_cast<std::size_t>(k)]);
        const auto& selected = m_map.SelectedBlocks();
        if (m_progress.bar) m_progress.bar->SetRange(0, static_cast<int>(selected.size()));

        m_writer.writer = fmt::CreateKVOFileWriter();
        if (!m_writer.writer)
            throw decore::Exception(decore::SourcePosition("KvoBlockRun", 1), decore::str_t("Can't create KVO file writer object"));
        fmt::CIndexParamSet info;
        m_table->GetTableInfo(&info);
        // Running sums of the row counts: blocks of 10 and 20 rows give 0, 10, 30, so block b
        // starts at record m_firstRecords[b]. Unselected blocks count too, since records are
        // numbered over the whole table.
        m_firstRecords.assign(static_cast<std::size_t>(info.blockCount) + 1, 0);
        for (int b = 0; b < info.blockCount; ++b) {
            fmt::CBlockDescriptor d;
            m_table->GetBlock(b, &d);
            m_firstRecords[static_cast<std::size_t>(b) + 1] = m_firstRecords[static_cast<std::size_t>(b)] + d.rowCount;
        }
        for (int b : selected) CheckRows(b);
        auto map = DDAPtr<dda::IDDAOIDMap>::Attach(m_task->GetOIDMap());
        m_oids = dynamic_cast<dda::IDDAOIDMapEdit*>(map.get());
        if (!m_oids) throw decore::str_t(u"The task has no object-id map");
        if (m_writer.writer->open(OutputPath(m_task).c_str(), false) != 0) throw dda::kMsgCantCreateKvo;
        // Set only after a successful open, so that the holder never aborts an output that was not
        // opened.
        m_writer.open = true;
        fmt::IKVOFileWriter* w = m_writer.writer;
        // The output takes the source's version because unchanged mini-blocks are copied byte for
        // byte, and the recoder codes new ones for that same version.
        w->setVersion(static_cast<int>(info.version));
        w->setCodePage(static_cast<int>(info.codePage));
        const int physicalCount = static_cast<int>(m_map.PhysicalFields().size());
        int kept = 0;
        // The writer is told the number of columns before the columns themselves, so both loops
        // must apply the same test.
        for (int p = 0; p < physicalCount; ++p) kept += Kept(p);
        w->setPhysFieldNumber(kept);
        for (int p = 0; p < physicalCount; ++p)
            if (Kept(p)) w->addPhysField(m_map.PhysicalFields()[static_cast<std::size_t>(p)]);
        // Has to come before BlockLoop, where the first projected shapes are coded.
        if (m_reproject) GridToCoders();
        const auto& formatters = m_map.Formatters();
        int logical = 0;
        for (std::size_t l = 0; l < formatters.size(); ++l) logical += KeptLogical(static_cast<int>(l));
        w->setLogFieldNumber(logical);
        // A first figure from the selection; WriteFields sets it again from the blocks that were
        // really produced.
        w->setBlocksNumber(static_cast<int>(selected.size()));

        BlockLoop(selected);
        // Has to come before WriteFields, which turns the projected extents into grid values with
        // the origin and unit held by the formatters.
        if (m_reproject) GridToFormatters();
        if (!m_blocks.empty()) WriteFields(info);
        return Finish();
    }

    // A block's shape column decodes into kShapeRowBytes a row, and no
    // decoder takes a column past 2 GiB: a block that claims more rows than
    // that cannot be read and is refused before any row is handled.
    void CheckRows(int b) {
        fmt::CBlockDescriptor d;
        m_table->GetBlock(b, &d);
        if (d.rowCount < 0 || d.rowCount > kMaxBlockRows)
            throw std::pair<int, decore::str_t>(dda::kMsgInvalidSourceKvo, decore::str_t(m_task->GetSourcePath()));
    }

    bool KeptLogical(int l) {
        fmt::CPhysicalFieldDescriptor pd;
        const int p = m_table->GetLogicalFieldPhysicalField(l, &pd);
        // A logical field without a physical column has nothing that could be dropped, so it
        // stays.
        return p < 0 || Kept(p);
    }

    // The compressors code the projected shapes on the output grid.
    void GridToCoders() {
        for (int p : m_taskFields) {
            auto* params = m_map.Compressors()[static_cast<std::size_t>(p)]->GetParams();
            params->gridSize = m_gridUnit;
            params->originX = m_gridX;
            params->originY = m_gridY;
        }
    }

    // The output's shape fields are read on the output grid; set only once
    // the blocks are written, the formatters decoding the source still
    // read it on its own grid.
    void GridToFormatters() {
        for (const auto& f : m_map.Formatters()) {
            fmt::CShapeSettings s;
            if (f->GetType() != fmt::kFieldShape || !f->GetShapeSettings(&s)) continue;
            s.gridSize = m_gridUnit;
            s.xShift = m_gridX;
            s.yShift = m_gridY;
            f->SetShapeSettings(s);
        }
    }

    // The context, boundary tests and recoder live for this one loop and refer to members of the
    // run. Results come back through m_blocks and the counters.
    void BlockLoop(const std::vector<int>& selected) {
        WriterOutput output(m_writer.writer);
        OperatorBoundary boundary(m_operator.get(), m_hasBoundary ? &m_boundary : nullptr);
        BlockRecoder recoder(m_table, m_map);
        RecodeContext ctx;
        ctx.recoder = &recoder;
        ctx.table = m_table;
        ctx.map = &m_map;
        for (int p : m_taskFields) ctx.tasks.push_back({p, LogicalOf(p)});
        ctx.boundary = &boundary;
        ctx.clipMode = m_clipMode;
        if (m_reproject) {
            ctx.sourceReference = m_source.get();
            ctx.outputReference = m_output.get();
        }
        ctx.oids = m_oids;
        ctx.output = &output;
        ctx.outputBlocks = &m_blocks;
        ctx.firstRecords = &m_firstRecords;
        for (int b : selected) {
            bool copy = true;
            if (m_clipBlocks) {
                // Features the re-coding writes are counted by it.
                ctx.featuresWritten = 0;
                // True means the re-coding dealt with the block itself; false asks for a plain
                // copy. In that case m_blocks must already end with this block's entry, because
                // CopyBlock fills in the last one.
                copy = !RecodeBlock(ctx, b);
                m_written += ctx.featuresWritten;
            } else {
                RecodedBlock block{true, {}, b};
                // One extent per task, in task order. When reprojecting they start out empty, as
                // the stored box belongs to the old reference; CopyBlock sets them after
                // projecting.
                for (const RecodeTask& t : ctx.tasks) block.extents.push_back(m_reproject ? CDoubleBox8{} : StoredExtent(t.logical, b));
                m_blocks.push_back(std::move(block));
            }
            if (copy) CopyBlock(output, recoder, b);
            m_progress.Text(dda::kMsgExtracted, m_written);
            m_progress.Show(false);
            if (m_progress.bar) m_progress.bar->Step();
            // Cancelling takes effect between blocks, and Finish then asks again and drops the
            // output.
            if (!Continue()) break;
        }
    }

    CDoubleBox8 StoredExtent(int l, int b) {
        fmt::CBlockExtent e;
        m_table->GetBlockExtent(l, b, &e);
        fmt::CFieldExtent f;
        m_table->GetFieldExtent(l, &f);
        // Kind 2 is the one with a box; other kinds give an empty extent that Unite passes over.
        if (e.kind != 2) return CDoubleBox8{};
        // Grid integers go back to coordinates: 1500 with a grid size of 0.001 and an origin of
        // 100 gives 101.5.
        return Box(static_cast<double>(e.xmin) * f.gridSize + f.originX, static_cast<double>(e.ymin) * f.gridSize + f.originY,
                   static_cast<double>(e.xmax) * f.gridSize + f.originX, static_cast<double>(e.ymax) * f.gridSize + f.originY);
    }

    // Copies block b as stored (its shape fields projected when
    // reprojecting); its RecodedBlock is the last of the output blocks.
    void CopyBlock(WriterOutput& output, BlockRecoder& recoder, int b) {
        fmt::CBlockDescriptor d;
        m_table->GetBlock(b, &d);
        const int o = output.AddBlock(d.rowCount);
        // Copied rows are counted here, re-coded ones in BlockLoop, so no feature is counted
        // twice.
        m_written += d.rowCount;
        const int first = m_firstRecords[static_cast<std::size_t>(b)];
        // A range map takes the block's run of ids in one call; another map gets them one by one.
        // Either way the ids are the source record numbers: with 10 rows in block 0, block 1
        // starts at id 10.
        if (auto* range = dynamic_cast<dda::DDARangeOIDMap*>(m_oids)) range->AddOIDs(first, d.rowCount);
        else
            for (int r = 0; r < d.rowCount; ++r) m_oids->AddOID(first + r);
        RecodedBlock& info = m_blocks.back();
        int field = 0;
        const int physicalCount = static_cast<int>(m_map.PhysicalFields().size());
        for (int p = 0; p < physicalCount; ++p) {
            if (!Kept(p)) continue;
            if (m_reproject && IsShapeColumn(m_map, p)) {
                // Every row is kept in a copy, so the list is simply 0 to rowCount - 1; the column
                // is decoded only to project its shapes.
                std::vector<int> all(static_cast<std::size_t>(d.rowCount));
                for (int i = 0; i < d.rowCount; ++i) all[static_cast<std::size_t>(i)] = i;
                CDoubleBox8 extent;
                const std::vector<BYTE> bytes = recoder.RecodeColumn(p, b, all, m_source.get(), m_output.get(), &extent);
                if (!bytes.empty()) output.WriteMiniblock(o, field, bytes);
                // The extent is stored at the place of each task that names this column, which is
                // where the field and index writing look for it.
                for (std::size_t t = 0; t < m_taskFields.size(); ++t)
                    if (m_taskFields[t] == p && t < info.extents.size()) info.extents[t] = extent;
            } else {
                const std::vector<BYTE> bytes = recoder.StoredBytes(p, b);
                if (!bytes.empty()) output.WriteMiniblock(o, field, bytes);
            }
            // Counts kept columns only, matching the order in which addPhysField declared them. It
            // moves on even when a column has no bytes and no mini-block was written.
            ++field;
        }
    }

    // The logical fields (shape fields with the extent of their blocks) and
    // one spatial index per task.
    void WriteFields(const fmt::CIndexParamSet& info) {
        fmt::IKVOFileWriter* w = m_writer.writer;
        w->setBlocksNumber(static_cast<int>(m_blocks.size()));
        const auto& formatters = m_map.Formatters();
        int outPhysical = -1, previous = -1;
        std::size_t j = 0;
        for (int l = 0; l < info.logicalFieldCount; ++l) {
            if (!KeptLogical(l)) continue;
            fmt::CPhysicalFieldDescriptor pd;
            const int p = m_table->GetLogicalFieldPhysicalField(l, &pd);
            // Neighbouring logical fields on the same column share one output column. Kept fields
            // on source columns 0, 1, 1, 3 get output columns 0, 1, 1, 2, which closes the gap
            // left by a dropped column.
            if (p != previous) ++outPhysical;
            previous = p;
            fmt::ICdfFormatter9x0* f = formatters[static_cast<std::size_t>(l)].get();
            fmt::CShapeSettings s;
            if (f->GetType() == fmt::kFieldShape && f->GetShapeSettings(&s)) {
                CDoubleBox8 u;
                // j is the place of this field among the kept shape fields and is used as the task
                // index, so the tasks have to follow the order of the logical fields.
                for (const RecodedBlock& block : m_blocks)
                    if (j < block.extents.size()) Unite(u, block.extents[j]);
                // With no box in any block, or no usable grid size, the formatter keeps the extent
                // it had.
                if (u.BaseKind() == CDoubleBox8::kBox && s.gridSize > 0) {
                    s.xmin = GridValue(u.xmin, s.xShift, s.gridSize);
                    s.ymin = GridValue(u.ymin, s.yShift, s.gridSize);
                    s.xmax = GridValue(u.xmax, s.xShift, s.gridSize);
                    s.ymax = GridValue(u.ymax, s.yShift, s.gridSize);
                    // The new extent must be in the formatter before AddLogicalField hands it to
                    // the writer below.
                    f->SetShapeSettings(s);
                }
                ++j;
            }
            dda::AddLogicalField(w, outPhysical, f);
        }
        WriteSpatialIndexes();
    }

    void WriteSpatialIndexes() {
        fmt::IKVOFileWriter* w = m_writer.writer;
        w->setExtCount(static_cast<int>(m_taskFields.size()));
        for (std::size_t t = 0; t < m_taskFields.size(); ++t) {
            const int l = LogicalOf(m_taskFields[t]);
            // Removes the dropped shape fields in front of this one from its number. With
            // positions 0 and 2, the second task at logical field 5 has 2 - 1 = 1 dropped before
            // it and becomes field 4. This relies on ascending positions.
            const int out = l - (m_positions[t] - static_cast<int>(t));
            fmt::CFieldExtent f;
            m_table->GetFieldExtent(l, &f);
            const double unit = m_reproject ? m_gridUnit : f.gridSize;
            const double x0 = m_reproject ? m_gridX : f.originX, y0 = m_reproject ? m_gridY : f.originY;
            // The writer takes steps per coordinate unit, the inverse of the grid size: 0.001
            // becomes 1000.
            w->addExtent(out, x0, y0, 1.0 / unit);
            // Whichever branch is taken, each output block gets one entry, so the entries stay in
            // step with the blocks.
            for (const RecodedBlock& block : m_blocks) {
                std::int32_t v[4] = {0, 0, 0, 0};
                // An unchanged block on the source grid keeps its stored integers and kind, which
                // avoids rounding them through coordinates and back. After a reprojection those
                // integers would belong to another grid.
                if (!m_reproject && block.copiedUnchanged) {
                    fmt::CBlockExtent e;
                    m_table->GetBlockExtent(l, block.sourceBlock, &e);
                    v[0] = static_cast<std::int32_t>(e.xmin), v[1] = static_cast<std::int32_t>(e.ymin);
                    v[2] = static_cast<std::int32_t>(e.xmax), v[3] = static_cast<std::int32_t>(e.ymax);
                    w->addBlockExtentByLogIndex(out, e.kind, v);
                } else if (t < block.extents.size() && block.extents[t].BaseKind() == CDoubleBox8::kBox) {
                    GridBox32(block.extents[t], x0, y0, unit, v);
                    w->addBlockExtentByLogIndex(out, 2, v);
                } else {
                    // A block without a box is entered as kind 0 with zeros instead of being
                    // skipped.
                    w->addBlockExtentByLogIndex(out, 0, v);
                }
            }
        }
    }

    // Closes the source; the output is committed when features were written
    // and the run goes on, else dropped.
    int Finish() {
        m_table->Close();
        if (m_writer.writer && m_writer.open) {
            // Cleared before closing or aborting, so the holder does not abort a second time if
            // one of them throws.
            m_writer.open = false;
            if (m_written != 0 && Continue()) {
                try {
                    m_writer.writer->close();
                } catch (...) {
                    // A failed close is followed by an abort; should that fail as well, its
                    // exception is dropped so that the caller gets the reason the close failed.
                    try {
                        m_writer.writer->abort();
                    } catch (...) {
                    }
                    throw;
                }
            } else {
                m_writer.writer->abort();
            }
        }
        return m_written;
    }

    std::vector<dda::IDDAExtractionTask*> m_tasks;
    std::vector<int> m_positions;
    // Not owned: the caller keeps the table alive for the run, though Finish closes it.
    fmt::CTableDriver* m_table;
    dda::IDDATrackCancel* m_cancel;
    dda::ExtractionProgress m_progress;
    dda::IDDAExtractionTask* m_task = nullptr;
    dda::KvoFieldMap m_map;
    WriterHolder m_writer;
    dda::IDDAOIDMapEdit* m_oids = nullptr;
    int m_clipMode = kClip;
    bool m_clipBlocks = false;
    DDAPtr<dda::IDDAGeometry> m_clip;
    decore::shp_t m_boundary;
    bool m_hasBoundary = false;
    DDAPtr<dda::IDDATopologicalOperator> m_operator;
    bool m_reproject = false;
    DDAPtr<dda::IDDASpatialReference> m_source, m_output;
    // Meaningful only while m_reproject is set; otherwise each field's own grid from the source
    // applies.
    double m_gridUnit = 0, m_gridX = 0, m_gridY = 0;
    // Physical column of each task, in task order; the extents of a RecodedBlock use the same
    // order.
    std::vector<int> m_taskFields;
    std::vector<int> m_firstRecords;
    // One entry per output block in the order written, which WriteFields and WriteSpatialIndexes
    // depend on.
    std::vector<RecodedBlock> m_blocks;
    int m_written = 0;
};

}  // namespace

// tasks[i] belongs to positions[i], so the two lists must have the same length and hold at least
// one entry. The result is the number of features written.
int RunKvoBlockExtraction(const std::vector<dda::IDDAExtractionTask*>& tasks, const std::vector<int>& positions,
                          kvodb_utils::CTableDriver* table, dda::IDDATrackCancel* cancel) {
    if (tasks.empty() || tasks.size() != positions.size() || !table) throw decore::str_t(u"Invalid extraction tasks!");
    KvoBlockRun run(tasks, positions, table, cancel);
    return run.Run();
}

int RebuildSourceIndexes(const WCHAR* sourcePath, const WCHAR* outputPath, dda::IDDATrackCancel* cancel) {
    const std::u16string source(sourcePath ? sourcePath : u"");
    const std::size_t slash = source.find_last_of(u"\\/");
    const std::size_t dot = source.rfind(u'.');
    // A dot counts as the start of an extension only after the last slash: roads.kvo becomes
    // roads, while a dot in a folder name leaves the path whole.
    const std::u16string base = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) ? source.substr(0, dot) : source;
    const std::u16string descriptor = base + u".idi";
    // Mode 4 asks for read access. Without a readable descriptor beside the source there are no
    // indexes to rebuild, which is a normal outcome and returns 0.
    if (_waccess(descriptor.c_str(), 4) != 0) return 0;
    // The cancel object may also take messages; if it does not, or is null, the cast gives null
    // and the rebuild goes on silently.
    if (auto* sink = dynamic_cast<dda::IDDAMessanger*>(cancel)) sink->Post1(dda::kInfo, dda::kMsgBuildingIndex, descriptor.c_str());
    kvo2x0ixx::IStatusInfo* status = IStatusInfoImpl::Create(cancel);
    int entered = 0;
    try {
        entered = kvo2x0ixx::RebuildAttributeIndexes(source.c_str(), outputPath, status);
    } catch (...) {
        // The status object is released on the failing path as well as after success, since no
        // smart pointer holds it.
        dynamic_cast<dda::IDDAObject*>(status)->Release();
        throw;
    }
    dynamic_cast<dda::IDDAObject*>(status)->Release();
    return entered;
}

}  // namespace QO
