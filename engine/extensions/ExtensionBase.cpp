/*
 * Keeps an extension's reference count and its hold on the application, and adds extraction tasks
 * modelled on the project's first one. AddExtractionTask needs Initialize to have bound an
 * application. Each reference it obtains sits in a Held, so the exceptions it throws leave none
 * behind.
 */
#include "engine/extensions/ExtensionBase.h"

#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/TaskIterator.h"
#include "platform/mfc/exceptions.h"

namespace ext {

namespace {

constexpr std::size_t kMaxTitle = 260;

std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

void CExtensionBase::Release() {
    if (--m_refs == 0) delete this;
}

void CExtensionBase::Initialize(dda::IDDAApplication* application) {
    if (!application) return;
    // The new reference is taken before the old one is released, so passing the application
    // already held cannot drop its count to zero.
    application->AddRef();
    if (m_application) m_application->Release();
    m_application = application;
}

void CExtensionBase::Shutdown() {
    if (m_application) m_application->Release();
    m_application = nullptr;
}

dda::IDDAExtractionTask* FirstExtractionTask(dda::IDDAProject* project) {
    CTaskIterator it;
    if (!it.Start(project)) return nullptr;
    dda::IDDATask* task = nullptr;
    while (it.Next(&task) && task) {
        // The match goes out with the reference that Next gave; a task of another kind is released
        // before the walk goes on.
        if (auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(task)) return extraction;
        task->Release();
    }
    return nullptr;
}

void CExtensionBase::AddExtractionTask(dda::IDDAProject* project, const std::u16string& source) {
    if (!m_application) AfxThrowNotSupportedException();
    Held<dda::IDDAExtension> extractor(m_application->GetExtension(u"ExtractorExtension"));
    if (!extractor.ptr) AfxThrowNotSupportedException();
    Held<dda::IDDATask> created(extractor->CreateTask());
    if (!created.ptr) AfxThrowNotSupportedException();
    Held<dda::IDDAExtractionTask> first(FirstExtractionTask(project));
    if (!first.ptr) AfxThrowNotSupportedException();
    // The cast adds no reference, so only created is released.
    auto* edit = dynamic_cast<dda::IDDAExtractionTaskEdit*>(created.ptr);
    if (!edit) AfxThrowNotSupportedException();
    const std::u16string title = FileTitle(source);
    if (title.size() > kMaxTitle) AfxThrowNotSupportedException();
    edit->SetSourcePath(source.c_str());
    // With a first output of C:\out\x_a.dat, prefix x_, suffix .dat and source D:\in\b.txt, the
    // path is C:\out\x_b.dat.
    edit->SetOutputPath(
        (FolderPart(Text(first->GetOutputPath())) + Text(first->GetPrefix()) + title + Text(first->GetSuffix())).c_str());
    edit->SetPrefix(first->GetPrefix());
    edit->SetSuffix(first->GetSuffix());
    created->SetEnabled(true);
    created->SetMarked(true);
    if (!project->AddTask(created.ptr)) AfxThrowNotSupportedException();
}

}  // namespace ext
