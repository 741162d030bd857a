#include "engine/extensions/routing/ExtractedOIDsMap.h"

namespace routingext {

bool CDDAExtractedOIDsMap::Attach(dda::IDDAExtractionTask* task) {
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
    return *extractedId != -1;
}

}  // namespace routingext
