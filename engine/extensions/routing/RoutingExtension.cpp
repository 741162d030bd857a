/*
 * Prepares a project for a routing rebuild. ConfigureProject collects the services, hands them to
 * a new rebuild task, has EnsureSourceExtraction add the extraction tasks still lacking, then ties
 * each network source's extraction to the rebuild through properties and an object-id map. The
 * finished task joins the project as the last step, so a failure on the way leaves the project
 * without it. Helpers report trouble by throwing through Fail, and ConfigureProject catches it.
 */
#include "engine/extensions/routing/RoutingExtension.h"

#include <new>

#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/Messages.h"
#include "engine/extensions/TaskIterator.h"
#include "engine/extensions/routing/ExtractedOIDsMap.h"
#include "engine/extensions/routing/RoutingIndexRebuilder.h"
#include "engine/network/config/descriptor/DrivingDirectionsDescriptor.h"
#include "platform/mfc/exceptions.h"

namespace routingext {

namespace {

using ext::Held;

[[noreturn]] void Fail() { AfxThrowNotSupportedException(); }

// Reads a null property as empty text, so a key that is not set compares as unequal instead of
// needing its own check.
std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

std::u16string DDARoutingExtension::GetExitsTablePath(const std::u16string& service) {
    try {
        netcfg::CDrivingDirectionsDescriptor descriptor;
        descriptor.Load(service.c_str());
        LPCWSTR table = nullptr, format = nullptr, path = nullptr;
        // The format only has to be present; the path is resolved from the table name alone.
        if (!descriptor.GetLandmarkParamValue(u"exits", u"table", &table) || !table ||
            !descriptor.GetLandmarkParamValue(u"exits", u"format", &format) || !format)
            return {};
        if (!descriptor.GetTablePath(table, &path) || !path) return {};
        return path;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return {};
}

void DDARoutingExtension::ConfigureProject(dda::IDDAProject* project) {
    try {
        if (!project) Fail();
        Held<dda::IDDAPropertySet> properties(project->GetProperties());
        if (!properties.ptr) Fail();
        if (!ext::SameText(Text(properties->GetProperty(u"FORMAT")), u"KVO")) return;

        std::vector<std::u16string> services;
        if (const WCHAR* service = properties->GetProperty(u"ROUTING_SERVICE")) {
            services.push_back(service);
        } else if (Text(properties->GetProperty(u"AUTO_SEARCH_ROUTING_SERVICE")) == u"TRUE") {
            if (!ext::FindFilesBesideSources(project, u"*.rs", services)) Fail();
        }
        if (services.empty()) return;

        CMyUnkPtr<ext::CGetCodeRtImpl> lookup(
            new ext::CGetCodeRtImpl(dynamic_cast<dda::IDDAMessageMap*>(m_application)));
        Held<CRoutingIndexRebuilder> task(new CRoutingIndexRebuilder(lookup));
        task->AddRef();
        {
            Held<dda::IDDATask> existing(ext::FindTaskByTypeName(project, task->GetTypeName()));
            if (existing.ptr) ThrowIMException(-16);
        }
        task->SetProperties(properties.ptr);
        // One refused service, for example one in another folder than the first, gives up the
        // rebuild for all of them.
        for (const std::u16string& service : services)
            if (!task->AddRoutingService(service)) Fail();
        // Must come before the loop below, which looks up an extraction task for every network
        // source and fails when one has none. It must also follow AddRoutingService, which fills
        // the lists it walks.
        EnsureSourceExtraction(project, *task.ptr);
        for (int i = 0; i < task->GetSourceCount(); ++i) {
            Held<dda::IDDAExtractionTask> extraction(ext::FindExtractionTaskBySource(project, task->GetSourcePath(i)));
            if (!extraction.ptr) Fail();
            Held<dda::IDDAPropertySet> own(extraction->GetProperties());
            auto* edit = dynamic_cast<dda::IDDAPropertySetEdit*>(own.ptr);
            if (!edit) Fail();
            edit->SetProperty(u"CLIPTYPE", u"SKIP");
            // The extracted table waits staged for its network: the two are
            // installed together, or neither.
            edit->SetProperty(u"INSTALL_WITH_NETWORK", u"TRUE");
            CMyUnkPtr<CDDAExtractedOIDsMap> map;
            CreateCounted<CDDAExtractedOIDsMap>(map);
            if (!map->Attach(extraction.ptr)) Fail();
            // The map is stored under the same index as its source; FindOIDsMap later relies on
            // the two lists matching.
            if (!task->SetOIDsMap(i, map)) Fail();
        }
        std::u16string folder, prefix, suffix;
        if (!ext::GetFirstExtractionOutput(project, folder, prefix, suffix)) Fail();
        if (!task->SetOutput(folder, prefix, suffix)) Fail();
        if (!project->AddTask(task.ptr)) Fail();
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
}

void DDARoutingExtension::EnsureSourceExtraction(dda::IDDAProject* project, CRoutingIndexRebuilder& task) {
    // The scan starts anew for each service, so a task added for an earlier service is found here
    // and not added twice, as when two services name the same exits table.
    for (int i = 0; i < task.GetServiceCount(); ++i) {
        const std::u16string s = task.GetServicePath(i);
        std::u16string n;
        if (!CRoutingIndexRebuilder::MakeNetworkSourcePath(s, n)) Fail();
        const std::u16string e = GetExitsTablePath(s);
        bool foundSource = false, foundExits = false;
        ext::CTaskIterator it;
        if (!it.Start(project)) Fail();
        dda::IDDATask* t = nullptr;
        while (it.Next(&t) && t) {
            if (auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(t)) {
                const std::u16string name = ext::FileNamePart(Text(extraction->GetSourcePath()));
                // Only file names are compared, without folder or case: for a service city.rs, an
                // extraction of CITY.KVO from any folder counts as its network source.
                foundSource = foundSource || ext::SameText(name, ext::FileNamePart(n));
                foundExits = foundExits || (!e.empty() && ext::SameText(name, ext::FileNamePart(e)));
            }
            t->Release();
        }
        // Tasks are added only after the scan has ended, so the project's task list does not
        // change while it is being walked.
        if (!foundSource) AddExtractionTask(project, n);
        if (!e.empty() && !foundExits) AddExtractionTask(project, e);
    }
}

bool CreateRoutingExtension(dda::IDDAExtension** out) {
    if (!out) return false;
    *out = nullptr;
    try {
        auto* extension = new DDARoutingExtension;
        // A new extension starts without a reference; this one belongs to the caller.
        extension->AddRef();
        *out = extension;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace routingext
