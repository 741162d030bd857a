// Text as a network settings file: read with its limits and path rules,
// and through the network cache's settings road.
#include "engine/network/model/tables/NetworkCache.h"
#include "engine/network/model/tables/NetworkSettings.h"
#include "engine/network/weights/ValueSources.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

QUILLON_FUZZ_TARGET(rni) {
    const std::u16string path = win32::FromHostPath(fuzz::PutFile("n.rni", data, size));
    SNetworkSettings settings;
    CIMErrorInfo error;
    if (LoadNetworkSettings(path.c_str(), settings, &error)) {
        for (const SNetworkLevelSettings& level : settings.levels)
            if (level.tpc.empty()) __builtin_trap();
    }
    // Without a first table the open reads the settings, the projection
    // and the calculator, then fails at the first level.
    CNetworkCache cache;
    SNetworkObjects objects;
    if (cache.OpenSettings(path, {}, 1, &ValueSourceMaker(), objects, &error) || cache.GetCount() != 0)
        __builtin_trap();
    return 0;
}

QUILLON_FUZZ_SEEDS(rni) {
    w.PutText("rni",
              "[General]\nLevelsNum=2\nDefaultGroups=groups.stbl\nFieldsDesc=fields.ini\nProjectionDesc=streets.prj\n"
              "[Level1]\nTPC=roads.tpc\nWeights=Length, Time\nDisableExits=1\n"
              "[Level2]\nTPC=roads2.tpc\nWeights=Time\nKVO=roads2.kvr\nKVI=roads2.kvi\nSMUnit=0.125\n");
    w.PutText("rni", "[General]\nLevelsNum=1\nDefaultGroups=../g\nFieldsDesc=f\n[Level1]\nTPC=t\nWeights=\n");
    w.PutText("rni", "[General]\nLevelsNum=99999999\nDefaultGroups=g\nFieldsDesc=f\nDistanceVersion=7\n");
    w.PutText("rni", "[General]\nLevelsNum=1\nFieldsDesc=f\nProjectionDesc=n.rni\nDistanceVersion=2\n");
}
