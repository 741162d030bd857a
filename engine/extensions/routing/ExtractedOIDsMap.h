// The engine-side handle on an extraction task's object-id map: for a row
// of a network source table, the id the same row has in the extracted
// table.
#pragma once

#include "engine/core/runtime/MyUnknown.h"
#include "engine/extensions/dda/DDA.h"

namespace routingext {

class CExtractedOIDsMapI {
public:
    virtual ~CExtractedOIDsMapI() = default;
    virtual bool MapOID(int sourceId, int* extractedId) = 0;
    virtual dda::IDDAOIDMap* GetOIDMap() = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CDDAExtractedOIDsMap final : public CExtractedOIDsMapI {
public:
    ~CDDAExtractedOIDsMap() override { Attach(nullptr); }
    // Holds the task (one reference; null detaches); the attached flag.
    bool Attach(dda::IDDAExtractionTask* task);
    // False when not attached, out is null, the task has no map, or the row
    // was not extracted (-1 is stored then).
    bool MapOID(int sourceId, int* extractedId) override;
    // The task's map with one reference (the caller releases it).
    dda::IDDAOIDMap* GetOIDMap() override { return m_task ? m_task->GetOIDMap() : nullptr; }
    // The extracted rows in table order: their number (0 when not attached)
    // and the source id of the row at position.
    int GetCount();
    int GetSourceOID(int position);
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    // The attached task (not counted for the caller); null when detached.
    dda::IDDAExtractionTask* Task() const { return m_task; }

private:
    dda::IDDAExtractionTask* m_task = nullptr;
    CMyUnkMember<CDDAExtractedOIDsMap> m_member{this, FALSE};
};

}  // namespace routingext
