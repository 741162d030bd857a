// The Kvo block extractors over a damaged source table, with a real output
// in the scratch folder: u8 mode (bit 0: CLIPBLOCKS, bit 1: a boundary),
// four u8 that place the boundary's sides within the stored blocks' extent,
// u32 length of the table, the table, then its spatial index.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "extractor/dda/Geometry.h"
#include "extractor/host/HostBridge.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/kvosource/BlockRecoding.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertySet.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/TableReading.h"
#include "platform/win32/paths.h"

namespace {

using namespace dda;

// The union of the stored block boxes of the table's first field with an
// extent, in map units; false when there is none.
bool StoredExtent(const std::string& path, double box[4]) {
    using namespace kvodb_utils;
    fuzz::Held<CTableDriver> d{CreateTableDriver()};
    // While no block has been added, box stays unwritten, so callers may read it only when the
    // result is true.
    bool found = false;
    // A damaged table can make these calls throw. What was gathered up to then is kept: if one
    // block had been added, the result is still true and box holds the union so far.
    try {
        d.p->Open(win32::FromHostPath(path).c_str(), nullptr, nullptr);
        d.p->LoadBlocks();
        d.p->LoadLogicalFields();
        CIndexParamSet info;
        d.p->GetTableInfo(&info);
        // The first field that yields a block ends the search; one whose blocks are all passed
        // over lets the next be tried. The limits of 64 fields and 4096 blocks bound the work when
        // the table claims huge counts.
        for (int l = 0; l < info.logicalFieldCount && l < 64 && !found; ++l) {
            if (!d.p->HasExtent(l)) continue;
            CFieldExtent f;
            d.p->GetFieldExtent(l, &f);
            for (int b = 0; b < info.blockCount && b < 4096; ++b) {
                CBlockExtent e;
                d.p->GetBlockExtent(l, b, &e);
                if (e.kind != 2) continue;
                // Block corners are in grid steps from the field's origin. With gridSize 0.5 and
                // originX 100, an xmin of 20 becomes 110.
                const double v[4] = {e.xmin * f.gridSize + f.originX, e.ymin * f.gridSize + f.originY,
                                     e.xmax * f.gridSize + f.originX, e.ymax * f.gridSize + f.originY};
                // The first block sets all four values, since found changes only after this loop.
                // Later blocks lower entries 0 and 1 and raise entries 2 and 3.
                for (int i = 0; i < 4; ++i) box[i] = !found ? v[i] : i < 2 ? std::min(box[i], v[i]) : std::max(box[i], v[i]);
                found = true;
            }
        }
    } catch (const char*) {
    } catch (const decore::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return found;
}

// A rectangle whose sides lie at sides[i] / 255 of the box.
IDDAGeometry* Boundary(const double box[4], const std::uint8_t sides[4]) {
    const double w = box[2] - box[0], h = box[3] - box[1];
    // Side byte 0 is the low edge and 255 the high one: on a box from 0 to 510, bytes 60 and 190
    // give 120 and 380. Nothing orders the bytes, so x0 may equal or exceed x1, which makes a flat
    // or reversed ring.
    const double x0 = box[0] + w * sides[0] / 255, x1 = box[0] + w * sides[2] / 255;
    const double y0 = box[1] + h * sides[1] / 255, y1 = box[1] + h * sides[3] / 255;
    IDDAGeometry* g = CreateGeometry(kGeometryPolygon, 5, 1);
    // The fifth point repeats the first to close the ring, which runs clockwise when x0 < x1 and
    // y0 < y1.
    const double xs[] = {x0, x0, x1, x1, x0}, ys[] = {y0, y1, y1, y0, y0};
    for (int i = 0; i < 5; ++i) g->SetPoint(i, xs[i], ys[i]);
    g->SetPartStart(0, 0);
    return g;
}

void Extract(bool clip, IDDAGeometry* boundary) {
    // Done on the first call only and kept for the later ones; the host bridge is installed before
    // the application object is created.
    static const DDAPtr<IDDAApplication> application = [] {
        InstallHostBridge();
        return DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    }();
    const std::string folder = fuzz::ScratchFolder();
    auto task = DDAPtr<IDDAExtractionTaskEdit>::Attach(CreateEditableExtractionTask());
    task->SetSourcePath(win32::FromHostPath(folder + "/b.kvo").c_str());
    task->SetOutputPath(win32::FromHostPath(folder + "/b-out").c_str());
    auto map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    dynamic_cast<IDDAExtractionTaskOIDMapEdit*>(task.get())->SetOIDMap(map.get());
    auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    auto* edit = dynamic_cast<IDDAPropertySetEdit*>(props.get());
    // KVOTYPE and the extractor created below both follow clip, and have to be changed together.
    edit->SetProperty(u"KVOTYPE", clip ? u"CLIPBLOCKS" : u"BLOCKS");
    edit->SetProperty(u"FILE_EXT", u".kvo");
    // A boundary is set whether or not clip is on, so mode 2 runs the plain block extractor with a
    // clip geometry as well.
    if (boundary) task->SetClipGeometry(boundary);
    auto extractor = DDAPtr<IDDAExtractor>::Attach(clip ? CreateKvoBlockClipExtractor() : CreateKvoBlockExtractor());
    extractor->Extract(task.get(), nullptr);
}

}  // namespace

QUILLON_FUZZ_TARGET(blockrun) {
    fuzz::Input in{data, size};
    const std::uint32_t mode = in.U8();
    std::uint8_t sides[4];
    for (std::uint8_t& side : sides) side = static_cast<std::uint8_t>(in.U8());
    const std::uint32_t n = in.U32();
    const auto table = in.Bytes(n);
    const std::string path = fuzz::PutFile("b.kvo", table.data(), table.size());
    // After the table has been taken, in holds just the remaining bytes, and these become the
    // index. Both files have to be in place before StoredExtent and Extract open them.
    fuzz::PutFile("b.kvi", in.data, in.size);
    double box[4];
    DDAPtr<IDDAGeometry> boundary;
    // Without bit 1 the table is not opened here at all, and box is read only after StoredExtent
    // has filled it. In the other cases boundary stays null.
    if ((mode & 2) && StoredExtent(path, box)) boundary = DDAPtr<IDDAGeometry>::Attach(Boundary(box, sides));
    // These are the failures accepted for a damaged table; an exception of another type leaves the
    // target.
    try {
        Extract((mode & 1) != 0, boundary.get());
    } catch (const std::pair<int, decore::str_t>&) {
    } catch (const QO::InvalidSourceKvo&) {
    } catch (int) {
    } catch (const char*) {
    } catch (const WCHAR*) {
    } catch (const decore::str_t&) {
    } catch (const decore::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    // The output goes away so that the next input does not meet it. Removing a file that was never
    // written just fails, and the result is ignored.
    std::remove((fuzz::ScratchFolder() + "/b-out.kvo").c_str());
    std::remove((fuzz::ScratchFolder() + "/b-out.kvi").c_str());
    return 0;
}

QUILLON_FUZZ_SEEDS(blockrun) {
    const std::string base = fuzz::ScratchFolder() + "/blockrun-seed";
    for (const char* name : {"shapefiles/eire", "ontario/popplaces"}) {
        shptable::Write(shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/" + name, 0x900), base, 0x900, 64);
        const std::vector<std::uint8_t> table = fuzz::TableWithIndex(base);
        for (std::uint8_t mode : {0, 1, 2, 3}) {
            // The four sides lie at about 24, 20, 75 and 78 percent of the extent, a rectangle
            // well inside it. The table length must follow directly, as the target reads it after
            // these five bytes.
            std::vector<std::uint8_t> seed = {mode, 60, 50, 190, 200};
            seed.insert(seed.end(), table.begin(), table.end());
            w.Put("blockrun", seed);
        }
    }
}
