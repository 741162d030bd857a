/*
 * Looks up constructors by identifier in fixed tables and runs them with the factory's current
 * version word. The global entry functions set that version and then create, so it also applies to
 * later direct Create calls on the same factory. Records need no table, only a version word of
 * their own.
 */
#include "engine/codecs/object/CodecFactory.h"

#include <new>

#include "engine/codecs/object/FactoryTables.h"

namespace kvcodec {

std::unique_ptr<CCodecObject> CCodecFactory::Create(const GUID& id) {
    for (const SCodecRow& row : m_rows) {
        if (!SameCodecId(row.id, id)) continue;
        try {
            return row.make(m_version);
        } catch (const std::bad_alloc&) {
            // Only lack of memory turns into null; other exceptions from a constructor reach the
            // caller.
            return nullptr;
        }
    }
    return nullptr;
}

CCodecFactory& SectionFactory() {
    // A local static is built on the first call, so other static initializers can use it safely.
    static CCodecFactory factory(SectionRows());
    return factory;
}

CCodecFactory& LogicalTypeFactory() {
    static CCodecFactory factory(LogicalTypeRows());
    return factory;
}

CCodecFactory& KeyEncoderFactory() {
    static CCodecFactory factory(KeyEncoderRows());
    return factory;
}

namespace {
std::uint32_t g_recordVersion = kCodecVersion;
}

std::unique_ptr<CCodecObject> CreateSectionFromGlobalFactory(std::uint32_t version, const GUID& id) {
    CCodecFactory& f = SectionFactory();
    f.SetVersion(version);
    return f.Create(id);
}

std::unique_ptr<CCodecObject> CreateCodecFromGlobalFactory(std::uint32_t version, const GUID& id) {
    CCodecFactory& f = LogicalTypeFactory();
    f.SetVersion(version);
    return f.Create(id);
}

std::unique_ptr<SCodecRecord> CreateRecordFromGlobalFactory(std::uint32_t version, const GUID&) {
    g_recordVersion = version;
    try {
        return std::make_unique<SCodecRecord>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::uint32_t RecordFactoryVersion() { return g_recordVersion; }

}  // namespace kvcodec
