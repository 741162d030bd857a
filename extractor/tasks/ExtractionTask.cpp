/*
 * Runs one extraction from its clip geometry to the installed files. RunExtractionStep aligns the
 * clip, gives the task a fresh id map, gets an extractor from the factory and prepares the output
 * folder, then points the task at a stage through OutputStaging. FinishExtraction adds the
 * projection and metadata companions and sets status and text; its answer decides whether the
 * stage is installed. Preparation has to come before staging, because it derives the folder from
 * the real output path and stores the file extension that staging reads.
 */
#include "extractor/tasks/ExtractionTask.h"

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/io/StagedOutput.h"
#include "extractor/dda/Geometry.h"
#include "extractor/dda/Messages.h"
#include "extractor/dda/PathHelpers.h"
#include "extractor/kvowriter/WriteSet.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractorFactory.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertyKeys.h"
#include "platform/win32/codepage.h"
#include "platform/win32/crt.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/wcrt.h"

namespace dda {

DDAExtractionTask* NewExtractionTask() { return NewDDA<DDAExtractionTask>(); }
IDDAExtractionTaskEdit* CreateEditableExtractionTask() { return NewDDA<DDAEditableExtractionTask>(); }

// Only a backslash separates folders here: C:\data\roads.kvo gives roads.kvo, while a path without
// one is kept whole. A null path counts as empty text.
decore::str_t SourceTaskName(const WCHAR* path) {
    decore::str_t text(path ? path : u"");
    int slash = text.rfind(u'\\');
    decore::str_t name = slash >= 0 ? text.substr(slash + 1) : text;
    auto* map = CurrentApplicationAs<IDDAMessageMap>();
    const WCHAR* format = map ? map->GetMessage(kMsgExtractionFromQuoted) : nullptr;
    // Without a message map the task is still named after its source.
    if (!format) return name;
    return FormatMessageText(format, {name.w_str()});
}

// Asks the tracker before looking at count, so a cancelled run reads as cancelled even when
// nothing was found. A count of 0 without a cancel stays successful and differs only in its text.
void CompleteExtraction(IDDAMessageMap* map, IDDATrackCancel* cancel, int count, int& status,
                        decore::str_t& statusText) {
    status = kSuccessful;
    if (cancel && !cancel->Continue()) {
        status = kCompletedWithErrors;
        statusText = MessageText(map, kMsgCancelled);
    } else if (count == 0) {
        statusText = MessageText(map, kMsgNothingToExtract);
    } else {
        statusText = MessageText(map, kMsgExtracted, {FormatInteger(count).w_str()});
    }
}

void RunExtractionStep(IDDAExtractionTask* task, IDDATrackCancel* cancel, int& status, decore::str_t& statusText) {
    auto* factory = CurrentApplicationAs<IDDAExtractorFactory>();
    auto* sink = dynamic_cast<IDDAMessanger*>(cancel);
    if (!DDAPtr<IDDAGeometry>::Attach(task->GetClipGeometry())) return;
    AlignClipGeometry(task);
    if (factory) {
        // Each run fills a map of its own: a map from an earlier run is sorted
        // and would refuse new ids.
        if (auto* edit = dynamic_cast<IDDAExtractionTaskOIDMapEdit*>(task)) {
            auto map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
            edit->SetOIDMap(map.get());
        }
        auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
        auto extractor = DDAPtr<IDDAExtractor>::Attach(factory->CreateExtractor(properties.get()));
        if (!extractor) {
            throw decore::str_t(MissingExtractorText(properties.get()).c_str());
        }
        PrepareExtractionOutput(task, extractor.get());
        // From here to the end of the block the task's output path names the stage, if the format
        // is staged. The destructor puts the real path back on each way out, a thrown error
        // included.
        OutputStaging staging(task);
        // The tasks' RunStep passes its own status field by reference, so a value other than
        // kNotRun after Extract was set from inside that call.
        status = kNotRun;  // an extractor that fails sets its own status
        const int count = extractor->Extract(task, cancel);
        if (status != kNotRun) {
            // The extractor ran the task again in another form: that run
            // installed into the stage what it wrote.
            if (status == kSuccessful && count > 0) staging.Install();
            return;
        }
        // The companions are written before Install so that they go into place together with the
        // data. When the answer is false, the staged set is dropped and the older output stays.
        if (FinishExtraction(task, sink, cancel, count, status, statusText, staging.InstalledBase()))
            staging.Install();
    }
    // A table's buffers are freed by now: their pages go back to the system
    // before the next table is read, so that the peak is one table's, not
    // the sum of their leftovers.
    ::malloc_trim(0);
    TaskRunner::HideProgressBar(cancel);
}

bool FinishExtraction(IDDAExtractionTask* task, IDDAMessageMap* map, IDDATrackCancel* cancel, int count, int& status,
                      decore::str_t& statusText, const WCHAR* installedBase) {
    decore::str_t failure;
    bool companions = true;
    if (count != 0) {
        companions = WriteProjectionFile(task, &failure, installedBase);
        // The call stands left of && so that the metadata is copied even after the projection
        // failed. If both fail, failure holds the reason of the later one.
        companions = CopyMetadataFile(task, &failure, installedBase) && companions;
    }
    CompleteExtraction(map, cancel, count, status, statusText);
    // Only a cancel makes the status other than success here.
    const bool install = count != 0 && status == kSuccessful;
    // The install decision is already made here, so lowering the status still lets the data go in
    // without its companion. After a cancel the status stays as it is and no warning is sent.
    if (!companions && status == kSuccessful) {
        // The data is written, its companion is not: said, not hidden.
        status = kCompletedWithErrors;
        statusText = MessageText(map, kMsgCompletedWithErrors);
        if (auto* simple = dynamic_cast<IDDASimpleMessanger*>(cancel)) simple->Warning(failure.w_str());
    }
    return install;
}

void AlignClipGeometry(IDDAExtractionTask* task) {
    auto clip = DDAPtr<IDDAGeometry>::Attach(task->GetClipGeometry());
    if (!clip) return;
    auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    std::u16string kvoType = PropertyText(properties.get(), kKvoType);
    if (_wcsicmp(kvoType.c_str(), u"BLOCKS") != 0 && _wcsicmp(kvoType.c_str(), u"CLIPBLOCKS") != 0) return;
    auto* environment = CurrentApplicationAs<IDDAGeometryEnvironment>();
    if (!environment) return;
    auto sr = DDAPtr<IDDASpatialReference>::Attach(environment->GetTaskSpatialReference(task));
    if (!sr) {
        const str_t source(task->GetSourcePath());
        const std::u16string whole = source.w_str(), stem = (GetPathFolder(source, true) + GetFileTitle(source)).w_str();
        // Order matters, since the first file found wins: the full source path comes before folder
        // plus title, and .prj before .proj for each.
        const std::pair<const std::u16string&, const char16_t*> candidates[] = {
            {whole, u".prj"}, {whole, u".proj"}, {stem, u".prj"}, {stem, u".proj"}};
        for (const auto& [base, extension] : candidates) {
            const std::u16string found = win32::FindWithExtension(base, extension);
            if (!found.empty()) {
                sr = DDAPtr<IDDASpatialReference>::Attach(environment->CreateSpatialReferenceFromFile(found.c_str()));
                // The search ends even if no reference could be made from this file; sr is then
                // null and the clip keeps its coordinates.
                break;
            }
        }
        if (!sr) return;
    }
    auto own = DDAPtr<IDDASpatialReference>::Attach(GeometrySpatialReference(clip.get()));
    if (sr->IsEqual(own.get())) return;
    auto projected = DDAPtr<IDDAGeometry>::Attach(sr->ProjectGeometry(clip.get()));
    if (projected && projected != clip) {
        if (auto* edit = dynamic_cast<IDDAExtractionTaskEdit*>(task))
            edit->SetClipGeometry(projected.get());
        else if (auto* builderTask = dynamic_cast<DDAExtractionTask*>(task))
            builderTask->SetClipGeometry(projected.get());
    }
}

void PrepareExtractionOutput(IDDAExtractionTask* task, IDDAExtractor* extractor) {
    auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    std::u16string ext = PropertyText(properties.get(), kFileExt);
    // An extension set on the task wins, an empty one takes the extractor's, and a single dot asks
    // for none: .dat stays .dat, and . becomes empty text.
    if (ext.empty()) {
        const WCHAR* own = extractor ? extractor->GetFileExtension() : nullptr;
        ext = own ? own : u"";
    } else if (ext == u".") {
        ext.clear();
    }
    if (auto* edit = dynamic_cast<IDDAPropertySetEdit*>(properties.get())) edit->SetProperty(kFileExt, ext.c_str());
    const str_t folder = GetPathFolder(str_t(task->GetOutputPath()), true);
    if (!folder.empty() && !Exists(folder)) MakeFolder(folder);
}

namespace {

std::u16string Format(IDDAExtractionTask* task) {
    auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    return PropertyText(properties.get(), kFormat);
}

// A target that a write may replace: absent, or a file that may be written.
bool Replaceable(const str_t& target) {
    const DWORD attributes = GetFileAttributesW(target.w_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && _waccess(target.w_str(), 2) == 0;
}

}  // namespace

bool WriteProjectionFile(IDDAExtractionTask* task, decore::str_t* failure, const WCHAR* installedBase) {
    auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    const std::u16string text = PropertyText(properties.get(), kOutPrjString);
    if (text.empty()) return CopyCompanionFile(task, u".prj", failure, installedBase);
    const std::u16string format = Format(task);
    str_t target(task->GetOutputPath());
    // target is where the bytes go, inside the stage when there is one; shown is the path after
    // installation, used for the check and the error text.
    str_t shown(installedBase ? installedBase : task->GetOutputPath());
    if (_wcsicmp(format.c_str(), u"SHP") == 0 || _wcsicmp(format.c_str(), u"KVO") == 0) {
        target += u".prj";
        shown += u".prj";
    }
    // Writing into the stage says nothing about the final path, so a blocked one is tested here,
    // while it can still be reported as a missing companion.
    if (installedBase && !Replaceable(shown)) {
        if (failure) *failure = str_t(u"Can't write the projection file ") + shown;
        return false;
    }
    // The first call only measures. The length is passed explicitly, so no terminating zero is
    // counted or written: Zürich has 6 UTF-16 units and yields n = 7, because ü takes two bytes.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(), n, nullptr,
                            nullptr);
    // Replaced in one step: an interrupted write keeps the older file.
    if (!kvodb_utils::ReplaceFileContents(target.w_str(), narrow.data(), narrow.size())) {
        if (failure) *failure = str_t(u"Can't write the projection file ") + shown;
        return false;
    }
    return true;
}

bool CopyCompanionFile(IDDAExtractionTask* task, const WCHAR* extension, decore::str_t* failure,
                       const WCHAR* installedBase) {
    auto map = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
    if (!map || map->GetCount() == 0) return true;
    str_t source(task->GetSourcePath());
    source.replace(u'/', u'\\');
    const std::u16string format = Format(task);
    str_t target(task->GetOutputPath());
    str_t shown(installedBase ? installedBase : task->GetOutputPath());
    if (_wcsicmp(format.c_str(), u"SHP") == 0) {
        // For output roads a shapefile gets roads.prj but roads.shp.xml, while a Kvo table gets
        // roads.prj and roads.xml. OlderSetNames lists the same names.
        if (std::u16string(extension) != u".prj") {
            target += u".shp";
            shown += u".shp";
        }
        target += extension;
        shown += extension;
    } else if (_wcsicmp(format.c_str(), u"KVO") == 0) {
        target += extension;
        shown += extension;
    } else {
        return true;
    }
    str_t found = win32::FindWithExtension(std::u16string(source.w_str()), extension).c_str();
    if (found.empty()) {
        int dot = source.rfind(u'.');
        int slash = source.rfind(u'\\');
        // A dot before the last backslash belongs to a folder: in C:\v1.2\roads the dot is at 5
        // and the backslash at 7, so there is no extension to drop and no second search.
        if (dot < 0 || dot < slash) return true;
        found = win32::FindWithExtension(std::u16string(source.left(dot).w_str()), extension).c_str();
        if (found.empty()) return true;
    }
    std::ifstream in(win32::HostPath(found.w_str()), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A source that can't be opened has its fail bit set without the end bit and is reported, not
    // copied as an empty file. The tests run in this order so that the target is written only
    // after the source was read and the final path accepted.
    if ((!in.good() && !in.eof()) || (installedBase && !Replaceable(shown)) ||
        !kvodb_utils::ReplaceFileContents(target.w_str(), bytes.data(), bytes.size())) {
        if (failure) *failure = str_t(u"Can't copy ") + found + u" to " + shown;
        return false;
    }
    return true;
}

// ---- OutputStaging ------------------------------------------------------------------

namespace {

// The task's own setter of its output path; false for a task of another kind.
bool SetTaskOutputPath(IDDAExtractionTask* task, const WCHAR* path) {
    if (auto* edit = dynamic_cast<IDDAExtractionTaskEdit*>(task)) {
        edit->SetOutputPath(path);
        return true;
    }
    if (auto* own = dynamic_cast<DDAExtractionTask*>(task)) {
        own->SetOutputPath(path);
        return true;
    }
    return false;
}

// The entries of the folder that belong to the output set of base (host
// path): its table with index, projection, metadata, attribute indexes and
// positions, or its shapefile with its companions. A folder in a file's
// place is no part of it.
std::vector<std::string> OlderSetNames(const std::string& base, bool kvo, const std::u16string& fileExt) {
    namespace fs = std::filesystem;
    const fs::path path(base);
    // Suffixes are appended to the whole last name, not swapped for an extension: roads.v2 gives
    // roads.v2.kvo, where a replaced extension would give roads.kvo.
    const std::string name = path.filename().string();
    std::vector<std::string> suffixes;
    if (kvo) {
        suffixes = {".kvo", ".kvi", ".prj", ".xml", ".idi", ".mbpos"};
        std::string ext;
        if (!fileExt.empty() && win32::Utf8FromUtf16(fileExt, ext)) suffixes.push_back(ext);
    } else {
        suffixes = {".shp", ".shx", ".dbf", ".cpg", ".prj", ".sbn", ".sbx", ".shp.xml"};
    }
    std::vector<std::string> out;
    // With an error code the status calls don't throw, and an entry that can't be examined is left
    // out. symlink_status doesn't follow links, so a symbolic link is not taken for a file of the
    // set.
    std::error_code ec;
    for (const std::string& suffix : suffixes)
        if (fs::is_regular_file(fs::symlink_status(path.parent_path() / (name + suffix), ec)))
            out.push_back(name + suffix);
    if (kvo && fs::is_directory(fs::symlink_status(path.parent_path() / (name + ".idx"), ec)))
        out.push_back(name + ".idx");
    return out;
}

}  // namespace

// What a staged run must remember. OutputStaging keeps one only once the task points into the
// stage; with a null m_state, Install does nothing and InstalledBase gives null. The task pointer
// is borrowed, so the task must outlive the staging.
struct OutputStaging::State {
    IDDAExtractionTask* task = nullptr;
    std::u16string installed;
    bool kvo = false;
    std::u16string fileExt;
    decore::StagedOutput stage;
};

OutputStaging::OutputStaging(IDDAExtractionTask* task) : m_state(nullptr) {
    if (!task || !task->GetOutputPath() || !*task->GetOutputPath()) return;
    const std::u16string format = Format(task);
    const bool kvo = _wcsicmp(format.c_str(), u"KVO") == 0;
    if (!kvo && _wcsicmp(format.c_str(), u"SHP") != 0) return;
    // A run of the task inside its own run (an extractor's fallback) writes
    // into the stage it was given.
    const str_t folder = GetPathFolder(str_t(task->GetOutputPath()), false);
    const std::u16string folderName = GetFileName(folder).w_str();
    // More than 6 characters are required: .roads.stage is recognised as a stage, a folder called
    // just .stage is not.
    if (folderName.size() > 6 && folderName[0] == u'.' && folderName.compare(folderName.size() - 6, 6, u".stage") == 0)
        return;
    auto state = std::make_unique<State>();
    state->task = task;
    state->installed = task->GetOutputPath();
    state->kvo = kvo;
    auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    state->fileExt = PropertyText(properties.get(), kFileExt);
    // A folder that takes no stage takes no output either: the extractor
    // then fails on it with its own cause.
    const std::string host = win32::HostPath(state->installed);
    kvodb_utils::RemoveFolderWriteLeftovers(GetPathFolder(str_t(state->installed.c_str()), false).w_str());
    if (!state->stage.Begin(host)) return;
    if (!SetTaskOutputPath(task, win32::FromHostPath(state->stage.StagedBase()).c_str())) return;
    m_state = state.release();
}

OutputStaging::~OutputStaging() {
    if (!m_state) return;
    SetTaskOutputPath(m_state->task, m_state->installed.c_str());
    delete m_state;
}

const WCHAR* OutputStaging::InstalledBase() const { return m_state ? m_state->installed.c_str() : nullptr; }

void OutputStaging::Install() {
    if (!m_state) return;
    auto properties = DDAPtr<IDDAPropertySet>::Attach(m_state->task->GetProperties());
    if (PropertyIsTrue(properties.get(), kInstallWithNetwork)) {
        // The network is built beside the table in its stage; the rebuild
        // installs the two together.
        if (auto* edit = dynamic_cast<IDDAPropertySetEdit*>(properties.get())) {
            // The property tells the rebuild where the stage is. A property set without the
            // editing interface can't carry the path, and the table is then installed directly
            // below.
            edit->SetProperty(kStagedOutput, win32::FromHostPath(m_state->stage.StagedBase()).c_str());
            m_state->stage.Handover();
            return;
        }
    }
    const std::string base = win32::HostPath(m_state->installed);
    std::string cause;
    // The older names are collected now, just before the swap, rather than when the stage was
    // begun, so they match the folder as the new set goes in. After a throw the destructor still
    // restores the task's path.
    if (!m_state->stage.Install(OlderSetNames(base, m_state->kvo, m_state->fileExt), &cause))
        throw decore::str_t((u"Can't install the output " + m_state->installed + u": " + win32::Utf16FromUtf8(cause)).c_str());
}

}  // namespace dda
