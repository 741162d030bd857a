/*
 * Plugs the map converter into the host application as an extension that hands a conversion task
 * to the project it is given. Configuring a project builds the task, which holds its own reference
 * to that project until it runs. Running copies the project's layers and properties into a
 * parameter object, then lets the document writer produce the output. The task is also the
 * writer's log, so messages come back to it and go on to the progress dialog. Failures inside a
 * run end up in the task's status and are not thrown to the host.
 */
#include "engine/roamview/Extension.h"

#include <new>

#include "engine/roamview/DocumentWriter.h"
#include "platform/mfc/exceptions.h"

namespace roamview {

namespace {

constexpr const WCHAR* kExtensionName = u"DYX map converter extension";
constexpr const WCHAR* kTaskTypeName = u"DYX to ROAMVIEW converter task";
constexpr std::uint32_t kCodeTaskName = 3034;
constexpr int kCodeWriteFailed = 3002;

// Null gives an empty string, so a missing property can be passed straight in. JoinPath tests only
// for a backslash, so folders must come through here first.
std::u16string Backslashed(const WCHAR* text) {
    std::u16string s = text ? text : u"";
    for (auto& c : s)
        if (c == u'/') c = u'\\';
    return s;
}

// folder + "\" + name, the separator added only when missing.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
    // An empty folder yields the bare name. "D:\out" and "a" give "D:\out\a", while "D:\out\" and
    // "D:" are joined as they stand, the latter giving "D:a".
    if (folder.empty()) return name;
    const WCHAR last = folder.back();
    return last == u'\\' || last == u':' ? folder + name : folder + u"\\" + name;
}

}  // namespace

// ---- extension -------------------------------------------------------------------

CDDAMapConvertionExtension::CDDAMapConvertionExtension() : m_name(kExtensionName) {}

CDDAMapConvertionExtension::~CDDAMapConvertionExtension() {
    if (m_project) m_project->Release();
}

void CDDAMapConvertionExtension::Release() {
    if (--m_refs == 0) delete this;
}

// Has to precede ConfigureProject for the task to get its display name, which the task's
// constructor looks up through these codes.
void CDDAMapConvertionExtension::Initialize(dda::IDDAApplication* application) {
    auto* map = dynamic_cast<dda::IDDAMessageMap*>(application);
    m_codes = CMyUnkPtr<ext::CGetCodeRtImpl>(new ext::CGetCodeRtImpl(map));
}

// Returns null on failure instead of throwing, and takes no reference on the new task: the caller
// must do that.
dda::IDDATask* CDDAMapConvertionExtension::CreateTask() {
    try {
        return new CDDAROAMVIEWConvertionTask(m_project, m_codes);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

void CDDAMapConvertionExtension::ConfigureProject(dda::IDDAProject* project) {
    // The new project is referenced before the old one is released, so configuring the same
    // project twice cannot destroy it in between.
    if (project) project->AddRef();
    if (m_project) m_project->Release();
    m_project = project;
    if (!project) return;
    dda::IDDATask* task = CreateTask();
    if (!task) return;
    // Held only across AddTask; afterwards the task lives by the references others have taken.
    task->AddRef();
    project->AddTask(task);
    task->Release();
}

// On success the caller owns one reference and must release it; on failure *out is left untouched.
bool CreateRoamviewExtension(dda::IDDAExtension** out) {
    if (!out) return false;
    try {
        auto* extension = new CDDAMapConvertionExtension;
        extension->AddRef();
        *out = extension;
        return true;
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return false;
}

// ---- task -----------------------------------------------------------------------------

CDDAROAMVIEWConvertionTask::CDDAROAMVIEWConvertionTask(dda::IDDAProject* project,
                                                       const CMyUnkPtr<ext::CGetCodeRtImpl>& codes)
    : m_project(project), m_typeName(kTaskTypeName) {
    if (m_project) m_project->AddRef();
    if (codes) {
        WCHAR text[256];
        if (codes->GetText(kCodeTaskName, 255, text)) m_taskName = text;
    }
}

CDDAROAMVIEWConvertionTask::~CDDAROAMVIEWConvertionTask() {
    if (m_project) m_project->Release();
    if (m_dialog) m_dialog->Release();
}

void CDDAROAMVIEWConvertionTask::Release() {
    // The log's holders count separately; the task goes with its own last
    // reference, which no run is holding at that point.
    if (--m_refs == 0) delete this;
}

void CDDAROAMVIEWConvertionTask::SetProgressDialog(dda::IDDAProgressDialog* dialog) {
    if (dialog) dialog->AddRef();
    if (m_dialog) m_dialog->Release();
    m_dialog = dialog;
}

// Returns 1 when the message was handled or there is no dialog to show it, and E_FAIL when no
// messenger could be made.
int CDDAROAMVIEWConvertionTask::Post(int code, const WCHAR* text, int level) {
    if (!m_dialog) return 1;
    m_lastMessage = text ? text : u"";
    // This code is shown as plain dialog text whatever level it was reported with.
    if (code == kCodeWriteFailed) level = dda::kInfo;
    if (level == dda::kInfo) {
        m_dialog->SetText(text);
    } else if (level == dda::kWarning || level == dda::kError) {
        CMyUnkPtr<ext::CIBMessanger> messenger;
        if (!ext::CreateIBMessanger(dynamic_cast<dda::IDDATrackCancel*>(m_dialog), messenger))
            return static_cast<int>(E_FAIL);
        messenger->PostText(level, code, text);
    }
    return 1;
}

// Good for one run: the project reference is given up here, so a second call finds none and ends
// as failed.
void CDDAROAMVIEWConvertionTask::Run(dda::IDDATrackCancel* tracker) {
    dda::IDDAPropertySet* properties = nullptr;
    try {
        if (!m_project) AfxThrowNotSupportedException();
        properties = m_project->GetProperties();
        RunSteps(tracker, properties);
    } catch (CException* e) {
        e->Delete();
        m_status = dda::kFailed;
    } catch (const std::bad_alloc&) {
        m_status = dda::kFailed;
    }
    // Still set only if the steps threw before releasing it themselves; they null the member,
    // which prevents a double release.
    if (m_project) {
        m_project->Release();
        m_project = nullptr;
    }
    if (properties) properties->Release();
}

void CDDAROAMVIEWConvertionTask::RunSteps(dda::IDDATrackCancel* tracker, dda::IDDAPropertySet* properties) {
    if (!properties) AfxThrowNotSupportedException();
    CMyUnkPtr<CLayersMap> layers(new CLayersMap);
    layers->Fill(m_project);
    // The layers have been read by now, so the project is not held during the conversion.
    m_project->Release();
    m_project = nullptr;

    CMyUnkPtr<CConverterParams> params(new CConverterParams);
    params->SetKind(1);
    CMyUnkPtr<CLayersInfoI> info;
    info.AssignFrom(layers);
    params->SetLayersInfo(info);
    // Turns a failed HRESULT into the exception that Run maps to the failed status, skipping the
    // remaining steps.
    auto check = [](HRESULT hr) {
        if (FAILED(hr)) AfxThrowNotSupportedException();
    };
    check(params->SetRoutingService(Backslashed(properties->GetProperty(u"ROUTING_SERVICE")).c_str()));

    CMyUnkPtr<CAddressLocatorsMap> locators;
    check(params->GetAddressLocators(&locators));
    // Keys count up from ADDRESS_LOCATOR0 and the first missing one ends the list: with 0, 1 and 3
    // present, only 0 and 1 are added.
    for (int n = 0;; ++n) {
        const std::u16string key = u"ADDRESS_LOCATOR" + [n] {
            std::u16string s;
            for (char c : std::to_string(n)) s += static_cast<char16_t>(c);
            return s;
        }();
        const WCHAR* value = properties->GetProperty(key.c_str());
        if (!value) break;
        locators->Add(key.c_str(), Backslashed(value).c_str());
    }

    const WCHAR* document = properties->GetProperty(u"DOCUMENT_PATH");
    if (!document) return;  // nothing to convert: the status stays "not run"
    const std::u16string documentPath = Backslashed(document);
    check(params->SetDocumentPath(documentPath.c_str()));
    if (const WCHAR* frame = properties->GetProperty(u"DATAFRAME")) check(params->SetDataFrame(frame));
    // The output takes the document's file name with a new extension: "C:/maps/town.dyx" with
    // OUTPUT_PATH "D:/out" gives "D:\out\town.roamview".
    const std::u16string output =
        JoinPath(Backslashed(properties->GetProperty(u"OUTPUT_PATH")), WithoutExtension(FileNamePart(documentPath)) + u".roamview");
    check(params->SetOutputFile(output.c_str()));

    // A tracker that is no progress dialog leaves this null, and Post then drops messages while
    // the conversion goes on. It must be set before the message codes below, which are built from
    // the dialog.
    SetProgressDialog(dynamic_cast<dda::IDDAProgressDialog*>(tracker));
    m_lastMessage.clear();
    check(params->SetLog(CMyUnkPtr<CConverterLogI>(static_cast<CConverterLogI*>(this))));
    CMyUnkPtr<ext::CGetCodeI> codes;
    codes.AssignFrom(CMyUnkPtr<ext::CGetCodeRtImpl>(
        new ext::CGetCodeRtImpl(dynamic_cast<dda::IDDAMessageMap*>(m_dialog))));
    check(params->SetMessageCodes(codes));

    RoamviewDocumentWriter writer;
    m_status = FAILED(writer.WriteDocument(params)) ? dda::kFailed : dda::kSuccessful;
}

}  // namespace roamview
