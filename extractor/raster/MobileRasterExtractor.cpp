/*
 * Cuts one raster into a pyramid of JPEG tiles and hands them to the file writer. Extract opens
 * the file, clips the raster to the task's box where needed and passes it to WriteRaster, which
 * builds the tile tree and puts one raster per level into m_levels. WriteTile then walks the tree
 * from the root and takes each cut from the raster of the tile's level, so m_levels must be filled
 * before the walk. Cancellation is polled before each tile and ends the walk without an exception,
 * and the file is still closed with its index.
 */
#include "extractor/raster/MobileRasterExtractor.h"

#include <cmath>

#include "extractor/dda/Messages.h"
#include "extractor/raster/MobileRasterFile.h"
#include "extractor/tasks/ExtractorFactory.h"

namespace dda {
namespace {

constexpr int kTileSize = 256;
constexpr int kMsgExtractingRaster = 10205;

using Grid = std::vector<std::vector<std::unique_ptr<MobileRasterTile>>>;

// Rounds up for a >= 0 and b > 0 without forming a + b - 1, which could overflow: 600 / 256 is 2
// with a remainder, so 3.
int CeilDiv(int a, int b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

std::uint8_t MobileRasterTile::ChildMask() const {
    std::uint8_t mask = 0;
    for (int n = 0; n < 4; ++n)
        if (children[static_cast<size_t>(n)]) mask |= static_cast<std::uint8_t>(1u << n);
    return mask;
}

// Lays out the leaves row by row, then joins blocks of 2 x 2 until one tile is left. 600 columns
// by 300 rows with s = 256 give 3 x 2 leaves, widths 256, 256, 88 and heights 256, 44; level 1 has
// two tiles of 256 x 150 and 44 x 150, and the root at level 2 is 150 x 75.
std::unique_ptr<MobileRasterTile> BuildTileTree(const CDoubleBox8& e, int rows, int columns, int s) {
    if (rows <= 0 || columns <= 0 || s <= 0) return nullptr;
    const double dx = (e.xmax - e.xmin) / columns;
    const double dy = (e.ymax - e.ymin) / rows;
    const double r = dx < dy ? dx : dy;
    // The negated test also turns away a NaN r, which r <= 0 would let through.
    if (!(r > 0)) return nullptr;
    const int gridRows = CeilDiv(rows, s), gridColumns = CeilDiv(columns, s);
    Grid grid(static_cast<size_t>(gridRows));
    for (int i = 0; i < gridRows; ++i) {
        for (int j = 0; j < gridColumns; ++j) {
            auto t = std::make_unique<MobileRasterTile>();
            t->box.kind = CDoubleBox8::kBox;
            t->box.xmin = e.xmin + j * s * r;
            // Edges are counted from the extent's corner, not from the neighbour, so one tile's
            // right edge equals the next one's left edge and rounding does not pile up along a
            // row.
            t->box.xmax = std::min(e.xmin + (j + 1) * s * r, e.xmax);
            t->box.ymax = e.ymax - i * s * r;
            t->box.ymin = std::max(e.ymax - (i + 1) * s * r, e.ymin);
            // Truncated, after a margin for rounding: 93 - 1e-12 pixels are 93.
            t->width = static_cast<std::int32_t>((t->box.xmax - t->box.xmin) * (1 / r) + 1e-6);
            t->height = static_cast<std::int32_t>((t->box.ymax - t->box.ymin) * (1 / r) + 1e-6);
            grid[static_cast<size_t>(i)].push_back(std::move(t));
        }
    }
    // Each pass halves rows and columns, rounding up, so both reach 1. A single leaf skips the
    // loop and is itself the root at level 0.
    for (int level = 1; grid.size() > 1 || grid[0].size() > 1; ++level) {
        const size_t oldRows = grid.size(), oldColumns = grid[0].size();
        Grid next((oldRows + 1) / 2);
        for (size_t i = 0; i < oldRows; i += 2) {
            for (size_t j = 0; j < oldColumns; j += 2) {
                auto p = std::make_unique<MobileRasterTile>();
                p->level = level;
                // Slot n is bit n of ChildMask and so of the mask in the file; reordering the
                // slots would change the format. Slot 0 is filled for every parent.
                p->children[0] = std::move(grid[i][j]);
                if (j + 1 < oldColumns) p->children[1] = std::move(grid[i][j + 1]);
                if (i + 1 < oldRows) p->children[2] = std::move(grid[i + 1][j]);
                if (i + 1 < oldRows && j + 1 < oldColumns) p->children[3] = std::move(grid[i + 1][j + 1]);
                for (const auto& c : p->children)
                    if (c) p->box.Union(c->box);
                auto w = [&](int n) { return p->children[static_cast<size_t>(n)] ? p->children[static_cast<size_t>(n)]->width : 0; };
                auto h = [&](int n) { return p->children[static_cast<size_t>(n)] ? p->children[static_cast<size_t>(n)]->height : 0; };
                p->width = (w(0) + w(1)) / 2;
                p->height = (h(0) + h(2)) / 2;
                next[i / 2].push_back(std::move(p));
            }
        }
        grid = std::move(next);
    }
    return std::move(grid[0][0]);
}

int DDAMobileRasterLayerExtractor::Extract(IDDATask* task, IDDATrackCancel* cancel) {
    auto* rasterTask = dynamic_cast<IDDARasterExtractionTask*>(task);
    if (!rasterTask) return 0;
    m_cancel = cancel;
    DDAPtr<IDDAProgressBar> bar;
    if (auto* dialog = dynamic_cast<IDDAProgressDialog*>(cancel)) {
        bar = DDAPtr<IDDAProgressBar>::Attach(dialog->GetProgressBar());
        if (bar) {
            bar->SetRange(0, 1);
            bar->Show(true);
        }
        dialog->SetText(MessageText(dynamic_cast<IDDAMessageMap*>(cancel), kMsgExtractingRaster).w_str());
    }
    // m_writer takes over the only reference. The bare m_file is kept for SetChildMask, which
    // IDDARasterWriter does not offer, and must not outlive m_writer.
    m_file = NewDDA<DDAMobileRasterLayerWriterFile>();
    m_writer = DDAPtr<IDDARasterWriter>::Attach(m_file);
    m_written = 0;
    m_writer->Open(rasterTask->GetOutputPath());

    // A run cancelled before this point never asks for the raster; its file is closed with an
    // index and no tiles.
    if (!cancel || cancel->Continue()) {
        auto raster = DDAPtr<IDDARaster>::Attach(rasterTask->GetRaster());
        if (!raster) throw u"The raster layer cannot be read";
        CDoubleBox8 extent;
        raster->GetExtent(&extent);
        const CDoubleBox8* box = rasterTask->GetExtent();
        // A box of no kind (no boundary) limits nothing.
        if (box && box->BaseKind() == CDoubleBox8::kBox && !box->Contains(extent, false, false)) {
            auto clipped = DDAPtr<IDDARaster>::Attach(raster->Clip(box));
            WriteRaster(clipped.get());
        } else {
            WriteRaster(raster.get());
        }
    }
    if (bar) {
        bar->Show(false);
        bar->SetPosition(1);
    }
    // The file is completed here, so that a failure to finish it fails the
    // task instead of vanishing in the writer's release.
    m_writer->Close();
    return 0;
}

void DDAMobileRasterLayerExtractor::WriteRaster(IDDARaster* raster) {
    if (m_cancel && !m_cancel->Continue()) return;
    CDoubleBox8 extent;
    raster->GetExtent(&extent);
    const int rows = raster->GetHeight(), columns = raster->GetWidth();
    std::unique_ptr<MobileRasterTile> root = BuildTileTree(extent, rows, columns, kTileSize);
    if (!root) return;

    // Level k at pixel size 2^k·r, each made from the level below.
    const double r = std::min((extent.xmax - extent.xmin) / columns, (extent.ymax - extent.ymin) / rows);
    m_levels.clear();
    m_levels.emplace_back(raster);
    for (int k = 1; k <= root->level; ++k) {
        // This reference points into m_levels and dies when push_back grows the vector, so nothing
        // may read it after that.
        const DDAPtr<IDDARaster>& below = m_levels.back();
        const double size = r * std::ldexp(1.0, k);
        // With 600 columns and r = 1, level 1 is 300 wide and level 2 is 150. The 1e-9 keeps a
        // quotient such as 300.0000000001 from becoming 301; the bounds keep at least one pixel
        // and never more than the level below.
        const int w = std::min(below->GetWidth(),
                               std::max(1, static_cast<int>(std::ceil((extent.xmax - extent.xmin) / size - 1e-9))));
        const int h = std::min(below->GetHeight(),
                               std::max(1, static_cast<int>(std::ceil((extent.ymax - extent.ymin) / size - 1e-9))));
        // Nothing would shrink, so the raster is shared. The entry is still pushed, because
        // WriteTile uses the level number as the index.
        if (w == below->GetWidth() && h == below->GetHeight()) {
            m_levels.push_back(below);
            continue;
        }
        CDoubleBox8 whole;
        below->GetExtent(&whole);
        // SetSize works in place, so it gets a copy of the full extent; the level below must keep
        // its size for its own tiles.
        auto level = DDAPtr<IDDARaster>::Attach(below->Clip(&whole));
        level->SetSize(w, h);
        m_levels.push_back(level);
    }
    WriteTile(*root);
    m_levels.clear();
}

bool DDAMobileRasterLayerExtractor::WriteTile(const MobileRasterTile& tile) {
    if (m_cancel && !m_cancel->Continue()) return false;
    auto cut = DDAPtr<IDDARaster>::Attach(m_levels[static_cast<size_t>(tile.level)]->Clip(&tile.box));
    if (cut->GetHeight() > kTileSize || cut->GetWidth() > kTileSize) cut->SetSize(tile.width, tile.height);
    // An empty cut ends the whole branch: its children are not tried, and the parent drops its
    // bit.
    if (cut->GetHeight() < 1 || cut->GetWidth() < 1) return false;
    const std::uint8_t announced = tile.ChildMask();
    m_writer->WriteTile(cut.get(), announced);
    // The tile's number is taken before the recursion, which moves m_written on.
    const size_t self = m_written++;
    cut.reset();
    std::uint8_t written = 0;
    for (int n = 0; n < 4; ++n) {
        const auto& child = tile.children[static_cast<size_t>(n)];
        if (child && WriteTile(*child)) written |= static_cast<std::uint8_t>(1u << n);
    }
    // The record goes out before the children's fate is known, so the mask is corrected
    // afterwards: 15 announced with the bottom-right child not written becomes 7.
    if (written != announced) m_file->SetChildMask(self, written);
    return true;
}

IDDAExtractor* CreateMobileRasterLayerExtractor() { return NewDDA<DDAMobileRasterLayerExtractor>(); }

void RegisterMobileRasterLayerExtractor() {
    SetExtractorCreator("DDAMobileRasterLayerExtractor", &CreateMobileRasterLayerExtractor);
}

namespace {
// The factory knows the extractor wherever this object is linked.
const bool g_registered = (RegisterMobileRasterLayerExtractor(), true);
}  // namespace

}  // namespace dda
