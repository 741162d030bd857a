// The Kvo block extractors over a damaged source table, with a real output
// in the scratch folder: u8 mode (bit 0: CLIPBLOCKS), u32 length of the
// table, the table, then its spatial index.
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Exceptions.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/kvosource/BlockRecoding.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertySet.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/TableReading.h"
#include "platform/win32/paths.h"
#include "tools/shp2kvo/ShapefileTable.h"

namespace {

using namespace dda;

void Extract(bool clip) {
    const std::string folder = fuzz::ScratchFolder();
    auto task = DDAPtr<IDDAExtractionTaskEdit>::Attach(CreateEditableExtractionTask());
    task->SetSourcePath(win32::FromHostPath(folder + "/b.kvo").c_str());
    task->SetOutputPath(win32::FromHostPath(folder + "/b-out").c_str());
    auto map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    dynamic_cast<IDDAExtractionTaskOIDMapEdit*>(task.get())->SetOIDMap(map.get());
    auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    auto* edit = dynamic_cast<IDDAPropertySetEdit*>(props.get());
    edit->SetProperty(u"KVOTYPE", clip ? u"CLIPBLOCKS" : u"BLOCKS");
    edit->SetProperty(u"FILE_EXT", u".kvo");
    auto extractor = DDAPtr<IDDAExtractor>::Attach(clip ? CreateKvoBlockClipExtractor() : CreateKvoBlockExtractor());
    extractor->Extract(task.get(), nullptr);
}

}  // namespace

QUILLON_FUZZ_TARGET(blockrun) {
    fuzz::Input in{data, size};
    const bool clip = (in.U8() & 1) != 0;
    const std::uint32_t n = in.U32();
    const auto table = in.Bytes(n);
    fuzz::PutFile("b.kvo", table.data(), table.size());
    fuzz::PutFile("b.kvi", in.data, in.size);
    try {
        Extract(clip);
    } catch (const std::pair<int, decore::str_t>&) {
    } catch (const QO::InvalidSourceKvo&) {
    } catch (int) {
    } catch (const char*) {
    } catch (const WCHAR*) {
    } catch (const decore::str_t&) {
    } catch (const decore::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    std::remove((fuzz::ScratchFolder() + "/b-out.kvo").c_str());
    std::remove((fuzz::ScratchFolder() + "/b-out.kvi").c_str());
    return 0;
}

QUILLON_FUZZ_SEEDS(blockrun) {
    const std::string base = fuzz::ScratchFolder() + "/blockrun-seed";
    for (const char* name : {"shapefiles/eire", "ontario/popplaces"}) {
        shptable::Write(shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/" + name, 0x900), base, 0x900, 64);
        const std::vector<std::uint8_t> table = fuzz::TableWithIndex(base);
        for (std::uint8_t mode : {0, 1}) {
            std::vector<std::uint8_t> seed = {mode};
            seed.insert(seed.end(), table.begin(), table.end());
            w.Put("blockrun", seed);
        }
    }
}
