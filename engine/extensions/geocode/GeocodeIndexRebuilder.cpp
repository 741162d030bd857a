/*
 * Collects locators before the run and rebuilds their indexes during it. The Add methods check
 * each locator against one common folder and gather the data set names; Run then goes through
 * those names, has attribute indexes rebuilt, writes the address locators and finally builds the
 * lookup indexes. Steps throw inside ext::Guarded, which hands their callers a plain false.
 * m_statusText is shared by the posting methods and also decides the final status, so a warning
 * posted through them changes how the run ends.
 */
#include "engine/extensions/geocode/GeocodeIndexRebuilder.h"

#include <filesystem>

#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileFind.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/geocode/AttributeIndexRebuild.h"
#include "engine/extensions/geocode/GeocodeCodes.h"
#include "engine/geocode/writer/BuildDriver.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace geocodeext {

namespace {

constexpr int kMaxText = 255;

// Appends name to the ", "-separated list unless the list holds it already.
void AppendMissing(std::u16string& missing, const std::u16string& name) {
    if (missing.find(name) != std::u16string::npos) return;
    if (!missing.empty()) missing += u", ";
    missing += name;
}

// A relative path that stays inside its folder: not rooted, no drive, no
// ".." part.
bool StaysInside(const std::u16string& path) {
    // Refuses "\a" and "C:a" at once. The loop compares whole parts, so "a\..\b" fails at its
    // second part while "a..b\c" passes.
    if (path.empty() || path[0] == u'\\' || (path.size() > 1 && path[1] == u':')) return false;
    int position = 0;
    while (position >= 0)
        if (ext::NextToken(path, u"\\", &position) == u"..") return false;
    return true;
}

// The folder text ending in "\" (an empty one stays empty).
std::u16string WithSeparator(std::u16string folder) {
    // A separator added to an empty text would turn a relative path into one from the root.
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder;
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    win32::Utf8FromUtf16(text, out);
    return out;
}

// The tracker's progress bar, released when this goes.
struct Bar {
    // The cast gives null for a null tracker or one that is no progress dialog. bar then stays
    // null, so users of this type must test it.
    explicit Bar(dda::IDDATrackCancel* tracker) {
        if (auto* dialog = dynamic_cast<dda::IDDAProgressDialog*>(tracker)) bar = dialog->GetProgressBar();
    }
    ~Bar() {
        if (bar) bar->Release();
    }
    // A copy would release the same bar a second time.
    Bar(const Bar&) = delete;
    Bar& operator=(const Bar&) = delete;
    dda::IDDAProgressBar* bar = nullptr;
};

}  // namespace

// Replaces text instead of using a printf call, so a "%" inside the argument stays as it is. Both
// markers are two characters long, hence the + 2: "%d index created" with "3" gives "3 index
// created". A format without a marker comes back unchanged.
std::u16string FormatOne(const std::u16string& format, const std::u16string& argument) {
    std::size_t at = format.find(u"%s");
    if (at == std::u16string::npos) at = format.find(u"%d");
    if (at == std::u16string::npos) return format;
    return format.substr(0, at) + argument + format.substr(at + 2);
}

CGeocodeIndexRebuilder::CGeocodeIndexRebuilder(const CMyUnkPtr<ext::CGetCodeRtImpl>& lookup)
    : CTaskBase(kPriority), m_lookup(lookup) {
    m_name = CodeText(kCodeTaskName);
}

CGeocodeIndexRebuilder::~CGeocodeIndexRebuilder() {
    m_breaker.Detach();
    if (m_project) m_project->Release();
}

std::u16string CGeocodeIndexRebuilder::CodeText(int code) const {
    if (m_lookup.IsEmpty()) return {};
    // One character longer than the limit passed to GetText and zeroed, so a text of 255
    // characters still ends in a zero.
    WCHAR buffer[kMaxText + 1] = {};
    if (!m_lookup->GetText(static_cast<std::uint32_t>(code), kMaxText, buffer)) return {};
    return buffer;
}

bool CGeocodeIndexRebuilder::SetProject(dda::IDDAProject* project) {
    if (!project) return false;
    // The new reference is taken before the old one is released, so that passing the project
    // already held cannot destroy it in between.
    project->AddRef();
    if (m_project) m_project->Release();
    m_project = project;
    return true;
}

bool CGeocodeIndexRebuilder::SetOutput(const std::u16string& folder, const std::u16string& prefix,
                                       const std::u16string& suffix) {
    m_outputFolder = ext::Backslashed(folder);
    m_prefix = prefix;
    m_suffix = suffix;
    return true;
}

// The pointer leads into m_dataSets, so it must not be kept across an AddDataSet call that may
// move the strings. An index out of range gives null.
const WCHAR* CGeocodeIndexRebuilder::GetDataSet(int i) const {
    if (i < 0 || i >= GetDataSetCount()) return nullptr;
    return m_dataSets[static_cast<std::size_t>(i)].c_str();
}

bool CGeocodeIndexRebuilder::AddDataSet(const std::u16string& name) {
    for (const std::u16string& have : m_dataSets)
        if (ext::SameText(have, name)) return true;
    m_dataSets.push_back(name);
    return true;
}

// The first path sets the folder and later ones must match it, ignoring case. The folder stays set
// even if the locator that brought it then fails to load.
bool CGeocodeIndexRebuilder::AcceptFolder(const std::u16string& path, std::u16string& why) {
    const std::u16string folder = ext::FolderPart(ext::Backslashed(path));
    if (m_locatorsFolder.empty()) {
        m_locatorsFolder = folder;
        if (m_locatorsFolder.empty() || m_locatorsFolder.back() != u'\\') m_locatorsFolder += u'\\';
        return true;
    }
    std::u16string mine = folder;
    if (mine.empty() || mine.back() != u'\\') mine += u'\\';
    if (ext::SameText(mine, m_locatorsFolder)) return true;
    why = u"it does not lie in the locators' folder " + m_locatorsFolder;
    return false;
}

bool CGeocodeIndexRebuilder::AddLookupIndexLocator(const std::u16string& path, std::u16string* cause) {
    // The cause reported when something below throws, since a throw leaves no better text behind.
    std::u16string why = u"it cannot be read";
    const bool added = ext::Guarded([&] {
        if (!AcceptFolder(path, why)) return false;
        CMyUnkPtr<CGCRSMLookupIndexLocator> locator(new CGCRSMLookupIndexLocator);
        locator->Load(path);
        m_lookupLocators.push_back(locator);
        // Only the file name is kept, because the source table is read from the locators' folder
        // and not from the path in the locator.
        if (!AddDataSet(ext::FileNamePart(locator->GetDataSetPath()))) ThrowIMException(-16);
        return true;
    });
    if (!added && cause) *cause = why;
    return added;
}

// Calls itself for the members of a composite, so nested composites work too. Members accepted
// before a refused one stay in the lists; the extension then records a refusal for the composite,
// and a task with a refusal rebuilds nothing.
bool CGeocodeIndexRebuilder::AddAddressLocator(const std::u16string& path, std::u16string* cause) {
    std::u16string why = u"it cannot be read";
    const bool added = ext::Guarded([&] {
        if (!AcceptFolder(path, why)) return false;
        CMyUnkPtr<CGCRAddressLocatorI> locator;
        if (!CreateAddressLocator(path, locator)) {
            why = ext::FileExists(path) ? u"it is no address locator" : u"it does not open";
            return false;
        }
        if (locator->IsComposite()) {
            std::vector<std::u16string> members;
            if (!static_cast<CGCRSMCompositeAddressLocator*>(locator.Object())->GetMembers(members)) {
                why = u"its members cannot be read";
                return false;
            }
            for (const std::u16string& member : members) {
                std::u16string memberCause;
                if (!AddAddressLocator(member, &memberCause)) {
                    why = u"its member " + member + u" is refused: " + memberCause;
                    return false;
                }
            }
            // Composites go to the back and plain locators to the front, so Rebuild writes members
            // before the composite naming them. For a composite C of A and B the list grows as A,
            // then B A, then B A C. The name list is changed in the same way, so that one index
            // fits both.
            m_addressLocators.push_back(locator);
            m_addressLocatorNames.push_back(locator->FileName());
        } else {
            m_addressLocators.insert(m_addressLocators.begin(), locator);
            m_addressLocatorNames.insert(m_addressLocatorNames.begin(), locator->FileName());
        }
        for (int i = 0; i < locator->GetSourceCount(); ++i) {
            std::u16string source;
            if (!locator->GetSource(i, source) || !AddDataSet(source)) AfxThrowNotSupportedException();
        }
        return true;
    });
    if (!added && cause) *cause = why;
    return added;
}

void CGeocodeIndexRebuilder::Run(dda::IDDATrackCancel* tracker) {
    m_breaker.Attach(tracker);
    // Must start empty: after the rebuild, any text in it means that a warning or an error was
    // posted.
    m_statusText.clear();
    if (!m_refusals.empty()) {
        SetupProgress(&m_breaker, 0);
        for (const std::u16string& warning : m_refusals) PostNote(dda::kWarning, warning);
        m_status = dda::kCompletedWithErrors;
    } else if (Rebuild(&m_breaker)) {
        // Information messages in Rebuild and RebuildLookupIndexes go straight to the messenger
        // and leave m_statusText alone, so they do not turn a success into "completed with
        // errors".
        m_status = m_statusText.empty() ? dda::kSuccessful : dda::kCompletedWithErrors;
    } else {
        // The general failure text is posted only if no step has already left a more exact one.
        if (m_statusText.empty()) PostMessage(dda::kError, kCodeRebuildFailed);
        m_status = dda::kFailed;
    }
    m_breaker.Detach();
}

void CGeocodeIndexRebuilder::PostMessage(int level, int code) {
    const std::u16string text = CodeText(code);
    if (!text.empty()) m_statusText = text;
    PostStatus(level, code);
}

void CGeocodeIndexRebuilder::PostMessageFormatted(int level, int code, const std::u16string& argument) {
    const std::u16string text = CodeText(code);
    if (!text.empty()) m_statusText = FormatOne(text, argument);
    PostStatus(level, code);
}

// Without a messenger nothing is shown, but m_statusText keeps the text and so still counts for
// the final status.
void CGeocodeIndexRebuilder::PostStatus(int level, int code) {
    if (m_statusText.empty()) return;
    CMyUnkPtr<ext::CIBMessanger> messenger;
    if (ext::CreateIBMessanger(&m_breaker, messenger)) messenger->PostText(level, code, m_statusText.c_str());
}

void CGeocodeIndexRebuilder::PostNote(int level, const std::u16string& text) {
    m_statusText = text;
    CMyUnkPtr<ext::CIBMessanger> messenger;
    if (ext::CreateIBMessanger(&m_breaker, messenger)) messenger->PostText(level, 0, text.c_str());
}

// Throws when no output path can be formed, so it has to be called inside ext::Guarded, as its
// callers here do.
std::u16string CGeocodeIndexRebuilder::OutputPath(const std::u16string& dataSet) const {
    std::u16string out;
    if (!ext::DataSetOutputPath(WithSeparator(m_outputFolder) + dataSet, m_prefix, m_suffix, out))
        AfxThrowArchiveException(5);
    return out;
}

// Counts the progress steps that the attribute indexes will take. Tables that were not extracted
// are left out, because Rebuild skips them as well.
bool CGeocodeIndexRebuilder::CountAttributeIndexes(int* count) {
    return ext::Guarded([&] {
        int n = 0;
        for (const std::u16string& d : m_dataSets) {
            if (!ext::FileExists(OutputPath(d))) continue;
            const std::u16string folder = IndexFolderOf(m_locatorsFolder + d);
            ext::ForEachMatchingFile(folder + u"*.ixx", [&](const std::u16string& name) {
                // Counted before the parameter file is checked, so an index without one is warned
                // of and still has its place in the total.
                ++n;
                if (!ext::FileExists(folder + ext::FileTitle(name) + u".xml"))
                    PostMessage(dda::kWarning, kCodeIndexWithoutParameters);
            });
        }
        *count = n;
        return true;
    });
}

void CGeocodeIndexRebuilder::SetupProgress(dda::IDDATrackCancel* tracker, int n) {
    Bar b(tracker);
    if (!b.bar) return;
    b.bar->Reset();
    b.bar->SetRange(0, n);
    // With nothing to do, a range of 0 to 1 and a single step leave the bar full instead of empty.
    if (n == 0) {
        b.bar->SetRange(0, 1);
        b.bar->Step();
    }
}

bool CGeocodeIndexRebuilder::Rebuild(dda::IDDATrackCancel* tracker) {
    return ext::Guarded([&] {
        CMyUnkPtr<ext::CIBMessanger> messenger;
        if (!ext::CreateIBMessanger(tracker, messenger)) AfxThrowNotSupportedException();
        int total = 0;
        if (!CountAttributeIndexes(&total)) ThrowIMException(-16);
        // One step for each lookup locator and one for each attribute index: 2 locators and 5
        // indexes give a range of 0 to 7.
        SetupProgress(tracker, static_cast<int>(m_lookupLocators.size()) + total);
        std::u16string missing;
        bool anyMissing = false;
        int rebuilt = 0, dataSetsDone = 0;
        for (const std::u16string& d : m_dataSets) {
            const std::u16string source = m_locatorsFolder + d;
            const std::u16string extracted = OutputPath(d);
            if (ext::FileExists(extracted)) {
                int count = 0;
                if (!RebuildDataSetIndexes(extracted, source, m_prefix, m_suffix, &count, tracker))
                    AfxThrowNotSupportedException();
                ++dataSetsDone;
                rebuilt += count;
            } else {
                // A table that was not extracted is no failure; its name is gathered for the
                // single warning at the end.
                AppendMissing(missing, ext::FileNamePart(extracted));
                anyMissing = true;
            }
        }
        if (rebuilt > 0)
            messenger->PostText(dda::kInfo, kCodeIndexesCreated,
                                FormatOne(CodeText(kCodeIndexesCreated), ext::DecimalText(rebuilt)).c_str());
        // Locator copies name the extracted tables, so none are written when not one table was
        // found.
        if (dataSetsDone > 0) {
            const std::u16string folder = WithSeparator(m_outputFolder);
            for (CMyUnkPtr<CGCRAddressLocatorI>& locator : m_addressLocators)
                if (!locator->WriteTo(folder, m_prefix, m_suffix)) AfxThrowNotSupportedException();
        }
        if (!RebuildLookupIndexes(tracker, missing, anyMissing)) ThrowIMException(-16);
        // Posted after the lookup pass, which may add names to the same list. The warning also
        // makes the run end as completed with errors.
        if (anyMissing) PostMessageFormatted(dda::kWarning, kCodeTablesNotExtracted, missing);
        return true;
    });
}

bool CGeocodeIndexRebuilder::RebuildLookupIndexes(dda::IDDATrackCancel* tracker, std::u16string& missing,
                                                  bool& anyMissing) {
    return ext::Guarded([&] {
        Bar b(tracker);
        if (!b.bar) AfxThrowNotSupportedException();
        CMyUnkPtr<ext::CIBMessanger> messenger;
        if (!ext::CreateIBMessanger(tracker, messenger)) AfxThrowNotSupportedException();
        // Holds the index paths built in this run only; entries left from an earlier run would
        // make their indexes be skipped.
        m_rebuiltLookupIndexes.clear();
        int built = 0;
        const std::u16string folder = WithSeparator(m_outputFolder);
        for (CMyUnkPtr<CGCRSMLookupIndexLocator>& locator : m_lookupLocators) {
            const std::u16string p = locator->GetDataSetPath();
            const std::u16string name = ext::FileNamePart(p);
            const std::u16string sourceTable = m_locatorsFolder + name;
            const std::u16string extracted = OutputPath(name);
            CMyUnkPtr<geocode::CKvoLookupTable> full(new geocode::CKvoLookupTable(win32::HostPath(sourceTable)));
            // Stepped before any of the exits below, so skipped locators also use up the step that
            // Rebuild reserved for them.
            b.bar->Step();
            if (!ext::FileExists(extracted)) {
                AppendMissing(missing, ext::FileNamePart(extracted));
                anyMissing = true;
                continue;
            }
            const std::u16string relative = locator->GetLookupIndexRelativePath();
            // The path comes from the locator and is appended to the output folder, so one that is
            // rooted or holds ".." is skipped with a warning while the other locators go on.
            if (!StaysInside(relative)) {
                PostNote(dda::kWarning, u"The lookup index path '" + relative + u"' of " + m_locatorsFolder +
                            locator->GetDescriptorFileName() + u" leaves the output folder; it is not rebuilt.");
                continue;
            }
            const std::u16string dest = folder + relative;
            bool seen = false;
            // Several locators may share one lookup index. It is built for the first of them; the
            // later ones only get their locator copy written.
            for (const std::u16string& done : m_rebuiltLookupIndexes) seen = seen || done == dest;
            if (!seen) {
                CMyUnkPtr<geocode::CKvoLookupTable> part(
                    new geocode::CKvoLookupTable(win32::HostPath(extracted)));
                messenger->Post1(dda::kInfo, kCodeBuildingIndex, dest.c_str());
                std::string error;
                std::u16string hostRelative = relative;
                // The path goes to BuildLookupIndexes beside host paths, so its separators are
                // changed to "/". relative itself keeps its "\" for messages and comparison.
                for (char16_t& c : hostRelative)
                    if (c == u'\\') c = u'/';
                // Looks through the task's breaker to the tracker it wraps, so that the callback
                // asks that tracker directly. Any other tracker is asked as it is.
                ext::CTaskBreaker* breaker = dynamic_cast<ext::CTaskBreaker*>(tracker);
                dda::IDDATrackCancel* asker = breaker ? breaker->Tracker() : tracker;
                const int written = geocode::BuildLookupIndexes(
                    *full, Narrow(name), *part, Narrow(ext::FileNamePart(extracted)),
                    win32::HostPath(locator->GetLookupIndexPath()), win32::HostPath(folder), Narrow(hostRelative),
                    [asker] { return asker != nullptr && asker->Continue(); }, error);
                if (written != 1) {
                    // Posted before the throw, so that Run finds a status text and does not add
                    // its general failure message.
                    if (!error.empty()) PostNote(dda::kError, win32::Utf16FromUtf8(error));
                    ThrowIMException(-16);
                }
                ++built;
                messenger->Post(dda::kInfo, kCodeAttributeIndexCreated);
                m_rebuiltLookupIndexes.push_back(dest);
            }
            // Reached only when the index was built in this run, now or for an earlier locator, so
            // no locator copy is written for a skipped index.
            if (!locator->WriteTo(folder)) AfxThrowNotSupportedException();
        }
        if (built > 0)
            messenger->PostText(dda::kInfo, kCodeIndexesCreated,
                                FormatOne(CodeText(kCodeIndexesCreated), ext::DecimalText(built)).c_str());
        return true;
    });
}

}  // namespace geocodeext
