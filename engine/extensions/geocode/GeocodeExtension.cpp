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

constexpr std::size_t kMaxTitle = 260;

// One reference held; released when this goes.
template <class T>
struct Held {
    explicit Held(T* p = nullptr) : ptr(p) {}
    ~Held() {
        if (ptr) ptr->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return ptr; }
    T* ptr;
};

[[noreturn]] void Fail() { AfxThrowNotSupportedException(); }

std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// The first extraction task of the project with a reference, or null.
dda::IDDAExtractionTask* FirstExtractionTask(dda::IDDAProject* project) {
    ext::CTaskIterator it;
    if (!it.Start(project)) return nullptr;
    dda::IDDATask* task = nullptr;
    while (it.Next(&task) && task) {
        if (auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(task)) return extraction;
        task->Release();
    }
    return nullptr;
}

}  // namespace

DDAGeocodeExtension::~DDAGeocodeExtension() { Shutdown(); }

void DDAGeocodeExtension::Release() {
    if (--m_refs == 0) delete this;
}

void DDAGeocodeExtension::Initialize(dda::IDDAApplication* application) {
    if (!application) return;
    application->AddRef();
    if (m_application) m_application->Release();
    m_application = application;
}

void DDAGeocodeExtension::Shutdown() {
    if (m_application) m_application->Release();
    m_application = nullptr;
}

bool DDAGeocodeExtension::ReadLocatorProperties(dda::IDDAPropertySet* properties,
                                                std::vector<std::u16string>& locators,
                                                std::vector<std::u16string>& lookupLocators) {
    locators.clear();
    lookupLocators.clear();
    bool first = false;
    for (int n = 0;; ++n) {
        const WCHAR* value = properties->GetProperty((u"ADDRESS_LOCATOR" + ext::DecimalText(n)).c_str());
        if (!value) break;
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

        CMyUnkPtr<ext::CGetCodeRtImpl> lookup(
            new ext::CGetCodeRtImpl(dynamic_cast<dda::IDDAMessageMap*>(m_application)));
        Held<CGeocodeIndexRebuilder> task(new CGeocodeIndexRebuilder(lookup));
        task->AddRef();
        if (!task->SetProject(project)) Fail();
        {
            Held<dda::IDDATask> existing(ext::FindTaskByTypeName(project, task->GetTypeName()));
            if (existing.ptr) ThrowIMException(-16);
        }
        CollectLocators(project, *task.ptr);
        if (task->HasRefusals()) {
            // Added only to post its warnings: nothing is extracted for it.
            if (!project->AddTask(task.ptr)) Fail();
            return;
        }
        EnsureDataSetExtraction(project, *task.ptr);
        std::u16string folder, prefix, suffix;
        if (!ext::GetFirstExtractionOutput(project, folder, prefix, suffix)) Fail();
        if (!task->SetOutput(folder, prefix, suffix)) Fail();
        if (task->GetDataSetCount() > 0 && !project->AddTask(task.ptr)) Fail();
    } catch (CException* e) {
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
    for (const std::u16string& path : locators)
        if (!task.AddAddressLocator(path, &cause))
            task.AddRefusal(u"The address locator " + path + u" is refused: " + cause +
                            u"; no geocoding index is rebuilt.");
    for (const std::u16string& path : lookupLocators)
        if (!task.AddLookupIndexLocator(path, &cause))
            task.AddRefusal(u"The lookup-index locator " + path + u" is refused: " + cause +
                            u"; no geocoding index is rebuilt.");
}

void DDAGeocodeExtension::EnsureDataSetExtraction(dda::IDDAProject* project, CGeocodeIndexRebuilder& task) {
    for (int i = 0; i < task.GetDataSetCount(); ++i) {
        const std::u16string d = task.GetDataSet(i);
        bool found = false;
        ext::CTaskIterator it;
        if (!it.Start(project)) Fail();
        dda::IDDATask* t = nullptr;
        while (!found && it.Next(&t) && t) {
            if (auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(t))
                found = ext::SameText(ext::FileNamePart(Text(extraction->GetSourcePath())), d);
            t->Release();
        }
        if (!found) AddDataSetExtractionTask(d, task.LocatorsFolder(), project);
    }
}

void DDAGeocodeExtension::AddDataSetExtractionTask(const std::u16string& dataSet, const std::u16string& sourceFolder,
                                                   dda::IDDAProject* project) {
    if (!m_application) Fail();
    Held<dda::IDDAExtension> extractor(m_application->GetExtension(u"ExtractorExtension"));
    if (!extractor.ptr) Fail();
    Held<dda::IDDATask> created(extractor->CreateTask());
    if (!created.ptr) Fail();
    Held<dda::IDDAExtractionTask> first(FirstExtractionTask(project));
    if (!first.ptr) Fail();
    auto* edit = dynamic_cast<dda::IDDAExtractionTaskEdit*>(created.ptr);
    if (!edit) Fail();
    const std::u16string title = ext::FileTitle(dataSet);
    if (title.size() > kMaxTitle) Fail();
    // The data sets lie beside the locators.
    edit->SetSourcePath((sourceFolder + dataSet).c_str());
    edit->SetOutputPath((ext::FolderPart(Text(first->GetOutputPath())) + Text(first->GetPrefix()) + title +
                         Text(first->GetSuffix()))
                            .c_str());
    edit->SetPrefix(first->GetPrefix());
    edit->SetSuffix(first->GetSuffix());
    created->SetEnabled(true);
    created->SetMarked(true);
    if (!project->AddTask(created.ptr)) Fail();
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
