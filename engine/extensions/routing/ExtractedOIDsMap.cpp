/*
 * Holds one counted extraction task and asks it for its object-id map afresh on each lookup,
 * releasing that map before returning.
 */
#include "engine/extensions/routing/ExtractedOIDsMap.h"

namespace routingext {

bool CDDAExtractedOIDsMap::Attach(dda::IDDAExtractionTask* task) {
    // The new reference is taken before the old one is dropped, so attaching the same task again
    // cannot destroy it in between.
    if (task) task->AddRef();
    if (m_task) m_task->Release();
    m_task = task;
    return m_task != nullptr;
}

bool CDDAExtractedOIDsMap::MapOID(int sourceId, int* extractedId) {
    if (!m_task || !extractedId) return false;
    dda::IDDAOIDMap* map = m_task->GetOIDMap();
    if (!map) return false;
    *extractedId = map->GetIndex(sourceId);
    map->Release();
    return *extractedId != -1;
}

int CDDAExtractedOIDsMap::GetCount() {
    dda::IDDAOIDMap* map = GetOIDMap();
    if (!map) return 0;
    const int n = map->GetCount();
    map->Release();
    return n;
}

int CDDAExtractedOIDsMap::GetSourceOID(int position) {
    dda::IDDAOIDMap* map = GetOIDMap();
    if (!map) return -1;
    const int id = map->GetSourceOID(position);
    map->Release();
    return id;
}

}  // namespace routingext
