/*
 * Decides from a project's properties whether it needs a geocoding rebuild task, and fills that
 * task before handing it over. ConfigureProject drives the work: CollectLocators feeds locator
 * paths to the task, which learns its data set names from them, and EnsureDataSetExtraction then
 * walks those names. The order therefore matters: locators, extraction tasks, output settings, and
 * the rebuild task last. The helpers report failure by throwing, and ConfigureProject is where
 * those exceptions end.
 */
#include "engine/extensions/geocode/GeocodeExtension.h"

#include <new>

#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/Messages.h"
#include "engine/extensions/TaskIterator.h"
#include "engine/extensions/geocode/GeocodeIndexRebuilder.h"
#include "platform/mfc/exceptions.h"

namespace geocodeext {

namespace {

using ext::Held;

[[noreturn]] void Fail() { AfxThrowNotSupportedException(); }

// An unset property comes back as null, and a string must not be built from null. As empty text it
// simply fails the comparisons with "KVO" and "TRUE".
std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

bool DDAGeocodeExtension::ReadLocatorProperties(dda::IDDAPropertySet* properties,
                                                std::vector<std::u16string>& locators,
                                                std::vector<std::u16string>& lookupLocators) {
    locators.clear();
    lookupLocators.clear();
    bool first = false;
    for (int n = 0;; ++n) {
        const WCHAR* value = properties->GetProperty((u"ADDRESS_LOCATOR" + ext::DecimalText(n)).c_str());
        // A gap ends the list: with keys 0, 1 and 3 set, only 0 and 1 are read.
        if (!value) break;
        // Set before the extension is looked at, so an ADDRESS_LOCATOR0 of some other file type
        // adds no path but still keeps CollectLocators from searching.
        first = true;
        const std::u16string path = ext::Backslashed(value);
        const std::u16string extension = ext::FileExtension(path);
        if (ext::SameText(extension, u".loc")) locators.push_back(path);
        else if (ext::SameText(extension, u".ls")) lookupLocators.push_back(path);
    }
    return first;
}

void DDAGeocodeExtension::ConfigureProject(dda::IDDAProject* project) {
    try {
        if (!project) Fail();
        Held<dda::IDDAPropertySet> properties(project->GetProperties());
        if (!properties.ptr) Fail();
        if (!ext::SameText(Text(properties->GetProperty(u"FORMAT")), u"KVO")) Fail();

        // The cast gives null when the application offers no message map.
        CMyUnkPtr<ext::CGetCodeRtImpl> lookup(
            new ext::CGetCodeRtImpl(dynamic_cast<dda::IDDAMessageMap*>(m_application)));
        Held<CGeocodeIndexRebuilder> task(new CGeocodeIndexRebuilder(lookup));
        task->AddRef();
        if (!task->SetProject(project)) Fail();
        {
            // A project holds one task of this type; when one is found, the call ends here before
            // any locator is read.
            Held<dda::IDDATask> existing(ext::FindTaskByTypeName(project, task->GetTypeName()));
            if (existing.ptr) ThrowIMException(-16);
        }
        CollectLocators(project, *task.ptr);
        if (task->HasRefusals()) {
            // Added only to post its warnings: nothing is extracted for it.
            if (!project->AddTask(task.ptr)) Fail();
            return;
        }
        // Comes before the output is read, so that a project without a fitting extraction task has
        // one to take folder, prefix and suffix from.
        EnsureDataSetExtraction(project, *task.ptr);
        std::u16string folder, prefix, suffix;
        if (!ext::GetFirstExtractionOutput(project, folder, prefix, suffix)) Fail();
        if (!task->SetOutput(folder, prefix, suffix)) Fail();
        // Locators that name no data set leave nothing to rebuild, so no task is added and this is
        // not a failure.
        if (task->GetDataSetCount() > 0 && !project->AddTask(task.ptr)) Fail();
    } catch (CException* e) {
        // MFC exceptions are thrown by pointer, and the catcher has to delete them.
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
}

void DDAGeocodeExtension::CollectLocators(dda::IDDAProject* project, CGeocodeIndexRebuilder& task) {
    Held<dda::IDDAPropertySet> properties(project->GetProperties());
    if (!properties.ptr) Fail();
    std::vector<std::u16string> locators, lookupLocators;
    if (!ReadLocatorProperties(properties.ptr, locators, lookupLocators) &&
        Text(properties->GetProperty(u"AUTO_SEARCH_ADDRESS_LOCATORS")) == u"TRUE") {
        if (!ext::FindFilesBesideSources(project, u"*.loc", locators) ||
            !ext::FindFilesBesideSources(project, u"*.ls", lookupLocators))
            Fail();
    }
    // A refused locator is kept as a warning that the task posts when it
    // runs: there is no messenger to post through here.
    std::u16string cause;
    // Address locators go first, so the first of them fixes the folder in which all later
    // locators, lookup-index ones included, must lie.
    for (const std::u16string& path : locators)
        if (!task.AddAddressLocator(path, &cause))
            task.AddRefusal(u"The address locator " + path + u" is refused: " + cause +
                            u"; no geocoding index is rebuilt.");
    for (const std::u16string& path : lookupLocators)
        if (!task.AddLookupIndexLocator(path, &cause))
            task.AddRefusal(u"The lookup-index locator " + path + u" is refused: " + cause +
                            u"; no geocoding index is rebuilt.");
}

// Matches by file name only, ignoring case: a task reading D:\in\Streets.kvo covers the data set
// "streets.kvo" whatever its folder.
void DDAGeocodeExtension::EnsureDataSetExtraction(dda::IDDAProject* project, CGeocodeIndexRebuilder& task) {
    for (int i = 0; i < task.GetDataSetCount(); ++i) {
        const std::u16string d = task.GetDataSet(i);
        bool found = false;
        ext::CTaskIterator it;
        if (!it.Start(project)) Fail();
        dda::IDDATask* t = nullptr;
        // found is tested before Next, so no further task is fetched after a match; a task fetched
        // then would miss its Release in the body.
        while (!found && it.Next(&t) && t) {
            if (auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(t))
                found = ext::SameText(ext::FileNamePart(Text(extraction->GetSourcePath())), d);
            t->Release();
        }
        // The data sets lie beside the locators.
        if (!found) AddExtractionTask(project, task.LocatorsFolder() + d);
    }
}

bool CreateGeocodeExtension(dda::IDDAExtension** out) {
    if (!out) return false;
    try {
        auto* extension = new DDAGeocodeExtension;
        extension->AddRef();
        *out = extension;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace geocodeext
