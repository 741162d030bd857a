/*
 * Wraps the index builder for callers that want no exceptions and no ownership. BuildIndex makes a
 * builder for one call and releases it, while RebuildAttributeIndexes does the same for a whole
 * data set and returns a count.
 */
#include "engine/Bixx/build/IxxBuildEntry.h"

#include <cstring>

namespace kvo2x0ixx {

void CIxxBuildEntry::BuildIndex(const WCHAR* tablePath, const GUID* encoderId, const decore::str_t& encoderText,
                                const GUID* crackerId, const decore::str_t& crackerText, std::uint32_t flags,
                                std::uint32_t options, const WCHAR* indexPath, const GUID* indexGuid,
                                const BuildStatusPair* pair, CancelChecker* canceller) {
    CIxxStatusAdapter adapter(pair, canceller);
    IxxBuilder* builder = CreateIxxBuilder();
    if (builder == nullptr) return;
    // Stands in for each GUID pointer that is null. As an index GUID, RunBuild takes all zeros as
    // none given.
    const GUID none{};
    try {
        builder->Build(tablePath, indexPath, indexGuid != nullptr ? *indexGuid : none, flags, options,
                       encoderId != nullptr ? *encoderId : none, encoderText, crackerId != nullptr ? *crackerId : none,
                       crackerText, &adapter);
    } catch (...) {
    }
    // Runs after a failure too, since the handler above swallows the exception.
    builder->Release();
}

CIxxBuildEntry* GetIxxBuildEntry() {
    static CIxxBuildEntry entry;
    return &entry;
}

int RebuildAttributeIndexes(const WCHAR* sourceDataSet, const WCHAR* targetDataSet, IStatusInfo* status) {
    CIxxBuilder* builder = nullptr;
    try {
        builder = new CIxxBuilder();
    } catch (...) {
        return 0;
    }
    builder->BuildAll(sourceDataSet, targetDataSet, status);
    // Read before Release, which may delete the builder.
    const int created = builder->LastCreatedCount();
    builder->Release();
    return created;
}

}  // namespace kvo2x0ixx
