// DDARoutingExtension: the object that GetDDARoutingExtension hands to the
// extraction application. A project that extracts into Kvo tables and names
// a routing service (".rs") gets one routing rebuild task
// (CRoutingIndexRebuilder), run after the extraction tasks: the service's
// network source (and the exits table its driving directions name) is
// extracted too, unclipped, with an object-id map for the rebuild.
//
// Project keys read: FORMAT ("KVO", any case), ROUTING_SERVICE, and
// AUTO_SEARCH_ROUTING_SERVICE (exactly "TRUE", only without
// ROUTING_SERVICE) for a search of "*.rs" beside the extraction sources.
// Written: CLIPTYPE "SKIP" on the extraction task of every network source.
#pragma once

#include <string>

#include "engine/extensions/dda/DDA.h"

namespace routingext {

class CRoutingIndexRebuilder;

class DDARoutingExtension final : public dda::IDDAExtension {
public:
    static constexpr const WCHAR* kName = u"DDARoutingExtension";

    void AddRef() override { ++m_refs; }
    void Release() override;
    const WCHAR* GetName() override { return kName; }
    void Initialize(dda::IDDAApplication* application) override;
    void Shutdown() override;
    dda::IDDATask* CreateTask() override { return nullptr; }
    // Every failure ends it silently, without a rebuild task (extraction
    // tasks already added and CLIPTYPE already set stay); the caller tells
    // by the task's absence.
    void ConfigureProject(dda::IDDAProject* project) override;

    // The exits table the service's driving directions name (a landmark
    // "exits" with "table" and "format"), resolved; empty otherwise.
    static std::u16string GetExitsTablePath(const std::u16string& service);

private:
    ~DDARoutingExtension() override;
    void EnsureSourceExtraction(dda::IDDAProject* project, CRoutingIndexRebuilder& task);
    void AddSourceExtractionTask(const std::u16string& source, dda::IDDAProject* project);

    int m_refs = 0;
    dda::IDDAApplication* m_application = nullptr;
};

// A new extension with one reference in *out; false (and nothing made) for
// a null out or when memory runs out.
bool CreateRoutingExtension(dda::IDDAExtension** out);

}  // namespace routingext
