// Arbitrary bytes as one kind of level file, picked by the first byte:
// 0 topology offset file, 3 exit bit set, 4 exit map, 5 and 6 link file,
// 7 group value table (1 and 2 read nothing yet). Each file is opened and
// its first blocks are read through the level block cache.
#include <new>
#include <string>
#include <vector>

#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/weights/levels/ExitFiles.h"
#include "engine/network/weights/levels/GroupTable.h"
#include "engine/network/weights/levels/LinkFiles.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/paths.h"
#include "tests/engine/network/weights/levels/LevelFileWriters.h"

namespace {

enum : std::uint8_t { kTopology = 0, kExits = 3, kExitMap = 4, kLinks = 5, kLinks2 = 6, kGroups = 7 };

class CFuzzLevel final : public CLevelBlockSourceI {
public:
    CExitBitFile bits;
    CExitMapFile map;
    CVirtualRef<CLinkFile> links;
    CCachedBlock* CreateBlock(ELevelBlock kind, std::uint32_t n) override {
        if (kind == ELevelBlock::Exits && bits.IsOpen()) return bits.CreateBlock(n);
        if (kind == ELevelBlock::ExitMap && map.IsOpen()) return map.CreateBlock(n);
        if (kind == ELevelBlock::Links && links) return links->CreateBlock(n);
        return nullptr;
    }
};

void Read(std::uint8_t kind, const std::u16string& path) {
    CFuzzLevel level;
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(1000, 1);
    CLevelBlockLoader loader;
    loader.Attach(&level, cache, 0);
    switch (kind) {
    case kTopology: {
        CExtRouteFile file;
        file.Open(path.c_str());
        for (std::uint32_t n = 0; n < file.GetBlockCount() && n < 4; ++n) {
            CExtRouteBlockRef b = file.OpenBlock(n);
            if (b->V1() <= (1u << 16)) {
                std::vector<std::int32_t> values(b->V1());
                b->ReadValues(values.data());
            }
        }
        break;
    }
    case kExits:
        level.bits.Open(path.c_str());
        for (std::uint32_t n = 0; n < level.bits.Header().GetBlockCount() && n < 4; ++n)
            if (CVirtualRef<CExitBitBlock> b = loader.LoadAs<CExitBitBlock>(ELevelBlock::Exits, n)) b->IsSet(n * 9);
        break;
    case kExitMap: {
        level.map.Open(path.c_str());
        std::uint32_t mapped = 0;
        double p = 0, q = 0;
        for (std::uint32_t n = 0; n < level.map.GetBlockCount() && n < 4; ++n) {
            CVirtualRef<CExitMapBlock> b = loader.LoadAs<CExitMapBlock>(ELevelBlock::ExitMap, n);
            if (b && b->GetCount() > 0) b->Lookup(2 * b->Record(0).key + 1, &mapped, &p, &q);
        }
        break;
    }
    case kLinks:
    case kLinks2: {
        if (!OpenLinkFile(level.links, path.c_str())) break;
        CLinkLookup lookup(level.links.Get(), &loader);
        std::uint32_t v = 0;
        for (std::uint32_t n = 0; n < level.links->GetBlockCount() && n < 4; ++n)
            lookup.Lookup(n * level.links->GetValuesPerBlock(), &v);
        break;
    }
    case kGroups: {
        CFile file(path.c_str(), CFile::modeRead);
        CGroupTable table;
        table.Read(file);
        CGroupTable copy;
        copy.CopyFrom(table);
        break;
    }
    default: break;
    }
}

std::vector<std::uint8_t> Tagged(std::uint8_t kind, const std::string& bytes) {
    std::vector<std::uint8_t> out = {kind};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace

QUILLON_FUZZ_SEEDS(level_files) {
    std::string exits;
    levelfiles::Word(exits, 0x54495845);
    levelfiles::Word(exits, 200020);
    exits += std::string(25003, '\x5A');
    w.Put("level_files", Tagged(kExits, exits));
    std::vector<std::vector<levelfiles::MapRecord>> blocks = {{{3, 10, 250, 750, true}, {8, 11, 0, 1000, false}},
                                                               {{20, 400, 100, 300, true}}};
    w.Put("level_files", Tagged(kExitMap, levelfiles::ExitMap(blocks, 2)));
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < 1030; ++i) values.push_back(i * 37 % 1001);
    w.Put("level_files", Tagged(kLinks, levelfiles::LinkFile(values)));
    w.Put("level_files", Tagged(kLinks2, levelfiles::LinkFile({7, 8, 9}, 2)));
    std::string groups;
    for (std::uint32_t x : {0x354524C4u, 2u, 0u, 0x42480000u, 0u, 3u}) levelfiles::Word(groups, x);
    groups += "abc";
    for (std::uint32_t x : {0x41F00000u, 0u, 0u}) levelfiles::Word(groups, x);
    w.Put("level_files", Tagged(kGroups, groups));
}

QUILLON_FUZZ_TARGET(level_files) {
    if (size == 0) return 0;
    const std::uint8_t kind = data[0] % 8;
    const std::string path = fuzz::PutFile("fuzz.level", data + 1, size - 1);
    try {
        Read(kind, win32::FromHostPath(path));
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
