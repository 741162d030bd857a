/*
 * Settles a source block as cheaply as it can: first by its stored extent alone, and only when
 * that does not decide by decoding it. The first task's shape column is then decoded once to pick
 * the rows, and the list of kept rows drives a second pass in which each output column is decoded,
 * filled into an accumulator and encoded. Since the columns share that one list, entry k means the
 * same record in all of them. The outcome goes to the caller through ctx: the output block, the
 * block record, the object ids and the feature count.
 */
#include "extractor/kvosource/RecodeBlock.h"

#include <algorithm>
#include <memory>

namespace QO {

namespace fmt = kvodb_utils;

namespace {

// Compared with a field's compressionKind in RecodeBlock, where these two kinds decide what
// replaces a further shape that the clip leaves empty.
constexpr GUID kSepLineKind = {0xAF2D5381, 0xEEF3, 0x4632, {0xBD, 0x25, 0xF8, 0xBD, 0x21, 0xF9, 0x75, 0x5E}};
constexpr GUID kBBoxKind = {0xF782AFFD, 0x58A7, 0x4F88, {0xB9, 0x20, 0x8C, 0x51, 0x29, 0x6B, 0x99, 0x16}};

// A shape element is also null when the shape store has no entry for it or the entry has size
// zero, whatever the flags say. ShapeAt does no range check, so callers ask here first.
bool IsNullElement(const fmt::CDecodedBlock& c, int i) {
    if (c.flags & fmt::kBlockAllNull) return true;
    auto* shapes = dynamic_cast<const fmt::CDecodedShapes*>(c.extraStore.get());
    if (shapes && (static_cast<std::size_t>(i) >= shapes->shapes.size() || shapes->shapes[static_cast<std::size_t>(i)].GetSize() == 0))
        return true;
    if (!(c.flags & fmt::kBlockHasNulls)) return false;
    // The null flags follow the values, one byte per row. With 100 rows of stride 8, the flag of
    // row 3 is byte 803. A flag position outside the buffer counts as not null.
    const std::size_t flag = static_cast<std::size_t>(c.rowCount) * static_cast<std::size_t>(std::max(0, c.stride)) + static_cast<std::size_t>(i);
    return c.values.GetData() && flag < c.values.GetSize() && c.values.GetData()[flag] != 0;
}

const decore::shp_t& ShapeAt(const fmt::CDecodedBlock& c, int i) {
    return dynamic_cast<const fmt::CDecodedShapes&>(*c.extraStore).shapes[static_cast<std::size_t>(i)];
}

// Block b's stored box of logical field l in map units.
CDoubleBox8 StoredBox(fmt::CTableDriver* table, int l, int b) {
    fmt::CBlockExtent e;
    table->GetBlockExtent(l, b, &e);
    fmt::CFieldExtent f;
    table->GetFieldExtent(l, &f);
    CDoubleBox8 box;
    box.kind = CDoubleBox8::kBox;
    // Stored extents are in grid steps. With a grid size of 0.5 and an origin of 1000, a stored
    // xmin of 200 becomes 1100.
    box.xmin = static_cast<double>(e.xmin) * f.gridSize + f.originX;
    box.ymin = static_cast<double>(e.ymin) * f.gridSize + f.originY;
    box.xmax = static_cast<double>(e.xmax) * f.gridSize + f.originX;
    box.ymax = static_cast<double>(e.ymax) * f.gridSize + f.originY;
    return box;
}

}  // namespace

bool IsShapeColumn(const dda::KvoFieldMap& map, int p) {
    const int l = map.FindLogicalField(p);
    return l >= 0 && static_cast<std::size_t>(l) < map.Formatters().size() &&
           map.Formatters()[static_cast<std::size_t>(l)]->GetType() == fmt::kFieldShape;
}

bool RecodeBlock(RecodeContext& ctx, int b) {
    const bool reproject = ctx.sourceReference && ctx.outputReference;
    const std::size_t taskCount = ctx.tasks.size();

    // The block test on the stored extents.
    fmt::CBlockExtent e;
    ctx.table->GetBlockExtent(ctx.map->GeometryField(), b, &e);
    // A block of this kind is handed back for copying without a boundary test, and its record
    // carries no boxes.
    if (e.kind == 0) {
        ctx.outputBlocks->push_back({true, {}, b});
        return false;
    }
    if (e.kind == 2) {
        bool inside = false;
        std::vector<CDoubleBox8> extents;
        // Only the first task's box decides whether the block lies inside; once it does, the boxes
        // of the later tasks are just collected so that the record has one per task. When
        // reprojecting, default boxes stand in, because the stored ones are in source coordinates.
        for (std::size_t t = 0; t < taskCount; ++t) {
            const CDoubleBox8 box = StoredBox(ctx.table, ctx.tasks[t].logical, b);
            if (inside || (t == 0 && ctx.boundary->ContainsBox(box))) {
                inside = true;
                extents.push_back(reproject ? CDoubleBox8{} : box);
            }
            // A disjoint box drops the block before anything is decoded or written.
            if (ctx.boundary->DisjointBox(box)) return true;
        }
        if (inside) {
            ctx.outputBlocks->push_back({true, std::move(extents), b});
            return false;
        }
    }

    // The features, chosen on the first task's shape field.
    const int first = ctx.tasks.at(0).physical;
    fmt::CDecodedBlock decoded, shapes;
    ctx.recoder->DecodeColumn(first, b, &decoded);
    ctx.recoder->FormatColumn(first, &decoded, &shapes);
    const int rows = shapes.rowCount;
    // The type of the first shape that is not null, or 0 when there is none; it is passed on to
    // the reprojecting accumulators below.
    std::uint32_t fallbackType = 0;
    for (int i = 0; i < rows && !fallbackType; ++i)
        if (!IsNullElement(shapes, i)) fallbackType = ShapeAt(shapes, i).GetType();
    int firstRecord = 0;
    if (ctx.firstRecords && static_cast<std::size_t>(b) < ctx.firstRecords->size()) {
        firstRecord = (*ctx.firstRecords)[static_cast<std::size_t>(b)];
    } else {
        // Without the prepared list, the row counts of the earlier blocks are added up. After
        // blocks of 100 and 100 rows, block 2 starts at record 200, and its row 3 enters the
        // object id map as 203.
        fmt::CBlockDescriptor bd;
        for (int k = 0; k < b; ++k) {
            ctx.table->GetBlock(k, &bd);
            firstRecord += bd.rowCount;
        }
    }
    // kept holds row numbers within the source block. chosen is filled only in kClip mode and then
    // runs parallel to kept, so it is indexed by k, not by row: with kept {2, 5}, the shape of row
    // 5 is chosen[1].
    std::vector<int> kept;
    std::vector<decore::shp_t> chosen;
    for (int i = 0; i < rows; ++i) {
        if (IsNullElement(shapes, i)) continue;
        const decore::shp_t& s = ShapeAt(shapes, i);
        bool keep = false;
        decore::shp_t choice;
        // kNoClipping keeps a shape that merely touches the boundary, kSkip only one wholly
        // inside. kClip takes a contained shape as it is and cuts the others, dropping a row when
        // nothing is left.
        switch (ctx.clipMode) {
            case kNoClipping: keep = !ctx.boundary->Disjoint(s); break;
            case kClip:
                if (ctx.boundary->Contains(s)) {
                    keep = true;
                    choice = s;
                } else {
                    keep = ctx.boundary->Clip(s, &choice);
                }
                break;
            case kSkip: keep = ctx.boundary->Contains(s); break;
            default: keep = true;
        }
        if (!keep) continue;
        kept.push_back(i);
        if (ctx.oids) ctx.oids->AddOID(firstRecord + i);
        if (ctx.clipMode == kClip) chosen.push_back(std::move(choice));
    }
    // Leaving before AddBlock avoids an output block without rows.
    if (kept.empty()) return true;

    const int o = ctx.output->AddBlock(static_cast<int>(kept.size()));
    ctx.featuresWritten += static_cast<int>(kept.size());
    RecodedBlock out{false, std::vector<CDoubleBox8>(taskCount), b};
    // The output field number lags behind p once a shape column is left out. If column 2 of 0 to 3
    // is skipped, column 3 is written as field 2.
    int field = 0;
    const int physicalCount = static_cast<int>(ctx.map->PhysicalFields().size());
    for (int p = 0; p < physicalCount; ++p) {
        const bool shapeField = IsShapeColumn(*ctx.map, p);
        const bool named = std::any_of(ctx.tasks.begin(), ctx.tasks.end(), [p](const RecodeTask& t) { return t.physical == p; });
        if (shapeField && !named) continue;
        fmt::CDecodedBlock column, formatted;
        ctx.recoder->DecodeColumn(p, b, &column);
        std::unique_ptr<dda::direct_variant_acc, dda::Released> acc(
            reproject ? static_cast<dda::direct_variant_acc*>(new dda::reproject_variant_acc(ctx.sourceReference, ctx.outputReference, fallbackType, nullptr, true))
                      : new dda::simple_variant_acc(nullptr, true));
        const bool allNull = (column.flags & fmt::kBlockAllNull) != 0;
        if (allNull) {
            // One null per kept row, so that the column has as many entries as the block has
            // records.
            for (std::size_t k = 0; k < kept.size(); ++k) acc->AddNull();
        } else if (column.valueKind == 7) {
            // Text is taken straight from the decoded column, without the FormatColumn step of the
            // other branches.
            for (int i : kept) ctx.recoder->AddTextElement(p, column, i, acc.get());
        } else if (shapeField) {
            ctx.recoder->FormatColumn(p, &column, &formatted);
            const GUID& kind = ctx.map->PhysicalFields()[static_cast<std::size_t>(p)].compressionKind;
            const bool keepsChosen = kind == kSepLineKind || kind == kBBoxKind;
            for (std::size_t k = 0; k < kept.size(); ++k) {
                const int i = kept[k];
                if (IsNullElement(formatted, i)) {
                    acc->AddNull();
                    continue;
                }
                const decore::shp_t& s = ShapeAt(formatted, i);
                if (ctx.clipMode != kClip) {
                    acc->Add(dda::ShapeValue(s));
                } else if (p == first) {
                    // The cut made while choosing the rows is reused, which saves a second clip
                    // and keeps the written shape the one that was judged.
                    acc->Add(dda::ShapeValue(chosen[k]));
                } else if (ctx.boundary->Contains(s)) {
                    acc->Add(dda::ShapeValue(s));
                } else {
                    decore::shp_t clipped;
                    // A further shape can lie outside the boundary although its row was kept for
                    // the first one. For the two kinds above it then takes the first task's shape
                    // of that row; for other kinds it becomes null.
                    if (ctx.boundary->Clip(s, &clipped)) acc->Add(dda::ShapeValue(clipped));
                    else if (keepsChosen) acc->Add(dda::ShapeValue(chosen[k]));
                    else acc->AddNull();
                }
            }
        } else {
            ctx.recoder->FormatColumn(p, &column, &formatted);
            for (int i : kept) ctx.recoder->AddValue(p, formatted, i, acc.get());
        }
        const std::vector<BYTE> bytes = ctx.recoder->Encode(p, acc.get());
        // An empty encoding writes no mini-block, yet the field number still advances, so later
        // columns keep their places.
        if (!bytes.empty()) ctx.output->WriteMiniblock(o, field, bytes);
        ++field;
        // The box is taken from the accumulator, so it describes the shapes added for the kept
        // rows and not the source block's stored extent.
        for (std::size_t t = 0; t < taskCount; ++t)
            if (ctx.tasks[t].physical == p) out.extents[t] = acc->GetExtent();
    }
    ctx.outputBlocks->push_back(std::move(out));
    return true;
}

}  // namespace QO
