/*
 * Rebuilds the routing networks after extraction. The extension first registers services, maps and
 * output; Run then attaches the tracker and has Rebuild take the services in turn, deriving from
 * each the network source, the output table and the map. A staged table goes through
 * RebuildStaged, which installs table and network together, while an unstaged one is built where
 * it lies. The messages share m_statusText with Run: text left there turns a success into one with
 * errors, and its absence after a failure calls for the general message.
 */
#include "engine/extensions/routing/RoutingIndexRebuilder.h"

#include "engine/core/io/StagedOutput.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/routing/RoutingServiceReader.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace routingext {

namespace {

// The longest text asked of the lookup; the buffer in CodeText is one larger to leave room for the
// terminator.
constexpr int kMaxText = 255;

// The texts the task posts when the host has none for their codes: a
// warning or a failure is never left without a word, and the status
// follows the message.
const char16_t* FallbackText(int code) {
    switch (code) {
        case kCodeTablesNotExtracted: return u"The network source tables were not extracted: %s";
        case kCodeNoBuildParameters: return u"The routing service has no build parameters";
        case kCodeRebuildFailed: return u"The routing network could not be rebuilt";
        default: return nullptr;
    }
}

std::u16string WithSeparator(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder;
}

std::u16string FormatOne(const std::u16string& format, const std::u16string& argument) {
    // Only the first "%s" is replaced, by plain insertion, so percent signs in a file name have no
    // effect. A text without "%s" comes back unchanged and the argument is dropped.
    const std::size_t at = format.find(u"%s");
    if (at == std::u16string::npos) return format;
    return format.substr(0, at) + argument + format.substr(at + 2);
}

// Keys of the network source's extraction task (its own property set):
// set by the extension, and by the extraction once its output is staged.
constexpr const WCHAR* kInstallWithNetwork = u"INSTALL_WITH_NETWORK";
constexpr const WCHAR* kStagedOutput = u"STAGED_OUTPUT";

std::u16string TaskProperty(dda::IDDAExtractionTask* task, const WCHAR* key) {
    dda::IDDAPropertySet* set = task ? task->GetProperties() : nullptr;
    if (!set) return {};
    const WCHAR* value = set->GetProperty(key);
    // Copied before the set is released, since the pointer may not outlive it. A missing task, set
    // or value reads as empty.
    std::u16string text = value ? value : u"";
    set->Release();
    return text;
}

void ClearTaskProperty(dda::IDDAExtractionTask* task, const WCHAR* key) {
    dda::IDDAPropertySet* set = task ? task->GetProperties() : nullptr;
    if (!set) return;
    // Clearing means storing an empty text, which TaskProperty reads the same way as a key that
    // was not set.
    if (auto* edit = dynamic_cast<dda::IDDAPropertySetEdit*>(set)) edit->SetProperty(key, u"");
    set->Release();
}

// The entries of the output folder that belong to the older set of the
// table x: the table with its companions and its network.
std::vector<std::string> OlderSetNames(const std::u16string& x) {
    std::string title;
    // Without a title the list would hold bare extensions such as ".kvo", so no names are given at
    // all. A table city.kvo gives city.kvo, city.kvi and so on to city.rds.
    if (!win32::Utf8FromUtf16(ext::FileTitle(x), title) || title.empty()) return {};
    std::vector<std::string> out;
    for (const char* suffix : {".kvo", ".kvi", ".prj", ".xml", ".idi", ".mbpos", ".idx", ".rsx", ".rs", ".rds"})
        out.push_back(title + suffix);
    return out;
}

}  // namespace

CRoutingIndexRebuilder::CRoutingIndexRebuilder(const CMyUnkPtr<ext::CGetCodeRtImpl>& lookup)
    : CTaskBase(kPriority), m_lookup(lookup), m_run(RunNetworkRebuild) {
    m_name = CodeText(kCodeRoutingTaskName);
}

CRoutingIndexRebuilder::~CRoutingIndexRebuilder() {
    m_breaker.Detach();
    if (m_properties) m_properties->Release();
}

std::u16string CRoutingIndexRebuilder::CodeText(int code) const {
    if (m_lookup.IsEmpty()) return {};
    WCHAR buffer[kMaxText + 1] = {};
    if (m_lookup->GetText(static_cast<std::uint32_t>(code), kMaxText, buffer)) return buffer;
    // A code without a fallback, such as that of the task name, gives empty text, and PostMessage
    // posts nothing for it.
    const char16_t* fallback = FallbackText(code);
    return fallback ? fallback : u"";
}

void CRoutingIndexRebuilder::SetProperties(dda::IDDAPropertySet* properties) {
    // The new reference is taken before the old one is dropped, so setting the set already held
    // cannot destroy it in between.
    if (properties) properties->AddRef();
    if (m_properties) m_properties->Release();
    m_properties = properties;
}

bool CRoutingIndexRebuilder::MakeNetworkSourcePath(const std::u16string& path, std::u16string& out) {
    const std::u16string name = ext::FileNamePart(path);
    // The dot is sought in the file name only, so one in a folder name is not taken for an
    // extension. C:\net.1\city.v2.rs becomes C:\net.1\city.v2.kvo, and a name without a dot just
    // gains ".kvo".
    const std::size_t dot = name.rfind(u'.');
    std::u16string result = path.substr(0, path.size() - name.size()) + (dot == std::u16string::npos ? name : name.substr(0, dot)) + u".kvo";
    if (result.size() > kMaxPath) return false;
    out = std::move(result);
    return true;
}

bool CRoutingIndexRebuilder::AddRoutingService(const std::u16string& service, std::u16string* cause) {
    // The cause given when the block below fails without naming a more exact one.
    std::u16string why = u"it cannot be registered";
    const bool added = ext::Guarded([&] {
        const std::u16string s = ext::Backslashed(service);
        std::u16string source;
        if (s.size() > kMaxPath || !MakeNetworkSourcePath(s, source)) {
            why = u"the path is longer than 260 characters";
            return false;
        }
        const std::u16string folder = WithSeparator(ext::FolderPart(s));
        if (m_services.empty()) {
            m_serviceFolder = folder;
        } else if (!ext::SameText(m_serviceFolder, folder)) {
            why = u"it does not lie in the folder of the first service, " + m_serviceFolder;
            return false;
        }
        bool have = false;
        for (const std::u16string& x : m_services) have = have || ext::SameText(x, s);
        if (!have) m_services.push_back(s);
        // Sources are checked for repeats on their own, because two services that differ only in
        // extension share one source. The source list can therefore be shorter than the service
        // list, and an index into one does not fit the other.
        have = false;
        for (const std::u16string& x : m_sources) have = have || ext::SameText(x, source);
        if (!have) m_sources.push_back(source);
        return true;
    });
    if (!added && cause) *cause = why;
    return added;
}

bool CRoutingIndexRebuilder::SetOIDsMap(int index, const CMyUnkPtr<CDDAExtractedOIDsMap>& map) {
    if (index < 0 || index >= GetSourceCount()) return false;
    // The list grows only as far as the highest index set, so it may stay shorter than m_sources,
    // and skipped places hold empty maps.
    if (m_maps.size() <= static_cast<std::size_t>(index)) m_maps.resize(static_cast<std::size_t>(index) + 1);
    m_maps[static_cast<std::size_t>(index)] = map;
    return true;
}

bool CRoutingIndexRebuilder::SetOutput(const std::u16string& folder, const std::u16string& prefix,
                                       const std::u16string& suffix) {
    return ext::Guarded([&] {
        m_outputFolder = ext::Backslashed(folder);
        m_prefix = prefix;
        m_suffix = suffix;
        return true;
    });
}

const WCHAR* CRoutingIndexRebuilder::GetServicePath(int i) const {
    return i >= 0 && i < GetServiceCount() ? m_services[static_cast<std::size_t>(i)].c_str() : nullptr;
}

const WCHAR* CRoutingIndexRebuilder::GetSourcePath(int i) const {
    return i >= 0 && i < GetSourceCount() ? m_sources[static_cast<std::size_t>(i)].c_str() : nullptr;
}

bool CRoutingIndexRebuilder::FindOIDsMap(const std::u16string& path, CMyUnkPtr<CDDAExtractedOIDsMap>& out) const {
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        if (!ext::SameText(m_sources[i], path)) continue;
        // The sources hold no repeats, so the first match decides: a source without a map ends the
        // search.
        if (i >= m_maps.size() || m_maps[i].IsEmpty()) return false;
        out = m_maps[i];
        return true;
    }
    return false;
}

void CRoutingIndexRebuilder::Run(dda::IDDATrackCancel* tracker) {
    m_breaker.Attach(tracker);
    m_statusText.clear();
    if (Rebuild(&m_breaker)) {
        m_status = m_statusText.empty() ? dda::kSuccessful : dda::kCompletedWithErrors;
    } else {
        // Posted only when nothing more exact was said, and before Detach, because the messenger
        // is created from the breaker.
        if (m_statusText.empty()) PostMessage(dda::kError, kCodeRebuildFailed);
        m_status = dda::kFailed;
    }
    m_breaker.Detach();
}

bool CRoutingIndexRebuilder::Rebuild(dda::IDDAProgressDialog* dialog) {
    return ext::Guarded([&] {
        std::u16string missing;
        bool anyMissing = false;
        for (const std::u16string& s : m_services) {
            CRoutingServiceReader reader;
            bool hasBuildParameters = false;
            const bool loaded = reader.Load(s.c_str(), &hasBuildParameters);
            // A service that loads but lacks build parameters ends the whole run. Nothing here
            // takes back the networks already finished for earlier services.
            if (loaded && !hasBuildParameters) {
                PostMessage(dda::kError, kCodeNoBuildParameters);
                return false;
            }
            if (!loaded) {
                const CRoutingServiceReader::SError& e = reader.Error();
                // Posted before the throw, so the reader's own reason is already the status text
                // when Run looks for one.
                PostNote(dda::kError, e.text1 + (e.text2.empty() ? u"" : u": " + e.text2));
                AfxThrowArchiveException(5, s.c_str());
            }
            std::u16string source;
            if (!MakeNetworkSourcePath(s, source)) AfxThrowArchiveException(5, s.c_str());
            const std::u16string t = WithSeparator(m_outputFolder) + ext::FileNamePart(source);
            std::u16string x;
            // The second length test allows for a four-character extension in place of the present
            // one: 258 characters without an extension would grow to 262 and are refused.
            if (!ext::DataSetOutputPath(t, m_prefix, m_suffix, x) || x.size() > kMaxPath ||
                x.size() - ext::FileExtension(x).size() + 4 > kMaxPath) {
                PostNote(dda::kError, u"The network output path " + t + u" is longer than 260 characters");
                return false;
            }
            CMyUnkPtr<CDDAExtractedOIDsMap> map;
            dda::IDDAExtractionTask* extraction = FindOIDsMap(source, map) ? map->Task() : nullptr;
            // Without a map there is no extraction task, both properties read as empty and the
            // table counts as unstaged.
            const bool staged = ext::SameText(TaskProperty(extraction, kInstallWithNetwork), u"TRUE");
            const std::u16string stagedBase = staged ? TaskProperty(extraction, kStagedOutput) : std::u16string();
            // There are three cases: a staged table is built and installed, an unstaged one that
            // exists is built in place, and anything else is missing. A table that should be
            // staged but has no staged output counts as missing even when an older one lies at x,
            // so the network is not built from old data.
            if (staged && !stagedBase.empty()) {
                // Cleared before the stage is taken over, so another run does not try to adopt the
                // same one again.
                ClearTaskProperty(extraction, kStagedOutput);
                if (!RebuildStaged(map, stagedBase, x, s, dialog)) return false;
            } else if (!staged && ext::FileExists(x)) {
                if (map.IsEmpty()) return false;
                if (!m_run || m_run(map, x, s, dialog) == 0) return false;
            } else {
                if (!missing.empty()) missing += u", ";
                missing += ext::FileNamePart(x);
                anyMissing = true;
            }
        }
        // Missing tables do not fail the run. Their names are joined, as in "city.kvo, north.kvo",
        // into one warning, whose text makes Run report completion with errors.
        if (anyMissing) PostMessage(dda::kWarning, kCodeTablesNotExtracted, &missing);
        if (dda::IDDAProgressBar* bar = dialog ? dialog->GetProgressBar() : nullptr) {
            bar->SetRange(0, 1);
            bar->Step();
            bar->Release();
        }
        return true;
    });
}

bool CRoutingIndexRebuilder::RebuildStaged(const CMyUnkPtr<CDDAExtractedOIDsMap>& map, const std::u16string& stagedBase,
                                           const std::u16string& x, const std::u16string& s,
                                           dda::IDDAProgressDialog* dialog) {
    decore::StagedOutput stage;
    if (!stage.Adopt(win32::HostPath(stagedBase))) {
        PostNote(dda::kError, u"The extracted table " + x + u" is gone from its temporary folder");
        return false;
    }
    // A build that fails or is cancelled leaves the stage to go with the
    // older table, its network and descriptor as they were.
    if (!m_run || m_run(map, stagedBase + ext::FileExtension(x), s, dialog) == 0) return false;
    // A cancel that came while the network was built takes it back too: the
    // caller's tracker is asked, not the breaker that answers for a while.
    dda::IDDATrackCancel* tracker = m_breaker.Tracker();
    // With no tracker attached to the breaker, the dialog is asked if it is a tracker too; with
    // neither, the installation goes ahead.
    if (!tracker) tracker = dynamic_cast<dda::IDDATrackCancel*>(dialog);
    if (tracker && !tracker->Continue()) return false;
    std::string cause;
    // The cancel check above is the last one; from here the older set, listed by name, gives way
    // to the new table and network.
    if (!stage.Install(OlderSetNames(x), &cause)) {
        PostNote(dda::kError, u"The network of " + x + u" cannot be installed: " + win32::Utf16FromUtf8(cause));
        return false;
    }
    return true;
}

void CRoutingIndexRebuilder::PostMessage(int level, int code, const std::u16string* argument) {
    // Without a lookup no status text is recorded either, so Run judges by the result of Rebuild
    // alone.
    if (m_lookup.IsEmpty()) return;
    std::u16string text = CodeText(code);
    if (argument) text = FormatOne(text, *argument);
    if (text.empty()) return;
    // Kept before the messenger is created, so the status is right even when there is none to post
    // to. A later message replaces an earlier one.
    m_statusText = text;
    CMyUnkPtr<ext::CIBMessanger> messenger;
    if (ext::CreateIBMessanger(&m_breaker, messenger)) messenger->PostText(level, code, m_statusText.c_str());
}

void CRoutingIndexRebuilder::PostNote(int level, const std::u16string& text) {
    if (m_lookup.IsEmpty()) return;
    // A note carries its finished text and goes out with code 0, but counts for the status just as
    // a coded message does.
    m_statusText = text;
    CMyUnkPtr<ext::CIBMessanger> messenger;
    if (ext::CreateIBMessanger(&m_breaker, messenger)) messenger->PostText(level, 0, text.c_str());
}

}  // namespace routingext
