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

#include "engine/extensions/ExtensionBase.h"

namespace routingext {

class CRoutingIndexRebuilder;

class DDARoutingExtension final : public ext::CExtensionBase {
public:
    static constexpr const WCHAR* kName = u"DDARoutingExtension";

    const WCHAR* GetName() override { return kName; }
    // Every failure ends it silently, without a rebuild task (extraction
    // tasks already added and CLIPTYPE already set stay); the caller tells
    // by the task's absence.
    void ConfigureProject(dda::IDDAProject* project) override;

    // The exits table the service's driving directions name (a landmark
    // "exits" with "table" and "format"), resolved; empty otherwise.
    static std::u16string GetExitsTablePath(const std::u16string& service);

private:
    ~DDARoutingExtension() override = default;
    void EnsureSourceExtraction(dda::IDDAProject* project, CRoutingIndexRebuilder& task);
};

// A new extension with one reference in *out; false (and nothing made) for
// a null out or when memory runs out.
bool CreateRoutingExtension(dda::IDDAExtension** out);

}  // namespace routingext
