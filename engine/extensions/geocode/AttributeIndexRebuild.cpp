/*
 * Rebuilds the attribute indexes of a source table for a table extracted from it.
 * RebuildDataSetIndexes walks the parameter files in the source's index folder and hands each to
 * RebuildIndex, which builds under a temporary name, renames the result into the copy's index
 * folder and enters it in the copy's descriptor. Exceptions during a build end in false there, so
 * the walk can go on to the next index. After the walk, indexes that the source's descriptor lists
 * but that have no files are reported as warnings. The tracker is passed down for cancelling,
 * messages and the progress bar.
 */
#include "engine/extensions/geocode/AttributeIndexRebuild.h"

#include <string>
#include <vector>

#include "engine/Bixx/build/IxxBuilder.h"
#include "engine/Bixx/ixx/IxxFileReader.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileFind.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/Messages.h"
#include "engine/extensions/geocode/GeocodeCodes.h"
#include "engine/extensions/geocode/IndexFiles.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"
#include "platform/win32/guid.h"

namespace geocodeext {

namespace {

constexpr std::size_t kMaxPath = 260;

// The tracker's progress bar, stepped once when this goes out of scope.
class BarStep {
public:
    explicit BarStep(dda::IDDATrackCancel* tracker) {
        // The cast gives null for a null tracker or one that is no progress dialog; m_bar then
        // stays null and the destructor does nothing.
        if (auto* dialog = dynamic_cast<dda::IDDAProgressDialog*>(tracker)) m_bar = dialog->GetProgressBar();
    }
    ~BarStep() {
        if (!m_bar) return;
        m_bar->Step();
        m_bar->Release();
    }
    BarStep(const BarStep&) = delete;
    BarStep& operator=(const BarStep&) = delete;

private:
    dda::IDDAProgressBar* m_bar = nullptr;
};

// Swaps the extension within the same folder: "C:\d\roads.kvo" with ".idx" gives "C:\d\roads.idx".
std::u16string WithExtension(const std::u16string& path, const std::u16string& extension) {
    return ext::FolderPart(path) + ext::FileTitle(path) + extension;
}

// A failed delete is not reported, so callers cannot rely on the file being gone.
void RemoveFile(const std::u16string& path) {
    if (ext::FileExistsNoAccess(path)) DeleteFileW(path.c_str());
}

// Renames from over to; false (from removed) when that fails.
bool Replace(const std::u16string& from, const std::u16string& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    RemoveFile(from);
    return false;
}

}  // namespace

// Holds its own reference to the tracker for as long as it lives; the destructor gives it back.
CGCCanceller::CGCCanceller(dda::IDDATrackCancel* tracker) : m_tracker(tracker) {
    if (m_tracker) m_tracker->AddRef();
}

CGCCanceller::~CGCCanceller() {
    if (m_tracker) m_tracker->Release();
}

// Without a tracker nothing can cancel, so the answer is false.
bool CGCCanceller::IsCancelled() { return m_tracker != nullptr && !m_tracker->Continue(); }

std::u16string IndexFolderOf(const std::u16string& table) { return WithExtension(table, u".idx") + u"\\"; }

std::u16string DescriptorOf(const std::u16string& table) { return WithExtension(table, u".idi"); }

namespace {

// An index that the source's descriptor names but that is on no disk (no
// index file, no parameter file to build it from) is not rebuilt: a warning
// names it and the descriptor.
void WarnOfMissingIndexes(const std::u16string& source, dda::IDDATrackCancel* tracker) {
    const std::u16string descriptor = DescriptorOf(source);
    if (!ext::FileExists(descriptor)) return;
    std::vector<std::u16string> listed;
    try {
        kvo2x0ixx::CIxxBuilder().ReadDescriptor(descriptor, ext::FolderPart(source), &listed);
    } catch (const decore::str_t&) {
        return;  // a descriptor that does not load names no index
    }
    CMyUnkPtr<ext::CIBMessanger> messenger;
    for (const std::u16string& index : listed) {
        if (ext::FileExists(index) || ext::FileExists(kvo2x0ixx::CIxxBuilder::ParameterFilePath(index))) continue;
        // Created at the first missing index and reused after that. If it cannot be created, the
        // warnings are dropped without failing the rebuild.
        if (!messenger && !ext::CreateIBMessanger(tracker, messenger)) return;
        messenger->PostText(dda::kWarning, 0,
                            (u"The attribute index " + index + u" named in " + descriptor +
                             u" is missing; it is not rebuilt")
                                .c_str());
    }
}

}  // namespace

bool RebuildDataSetIndexes(const std::u16string& extracted, const std::u16string& source, const std::u16string&,
                           const std::u16string&, int* count, dda::IDDATrackCancel* tracker) {
    return ext::Guarded([&] {
        const std::u16string folder = IndexFolderOf(source);
        int rebuilt = 0;
        ext::ForEachMatchingFile(folder + u"*.xml", [&](const std::u16string& name) {
            // Only indexes built in this run are counted. One that fails or already stands
            // complete gives false and does not stop the walk.
            if (RebuildIndex(extracted, source, folder + name, tracker)) ++rebuilt;
        });
        // Set before the warnings are issued, so the count is already stored if they raise.
        if (count) *count = rebuilt;
        WarnOfMissingIndexes(source, tracker);
        return true;
    });
}

bool RebuildIndex(const std::u16string& extracted, const std::u16string& source, const std::u16string& parameterFile,
                  dda::IDDATrackCancel* tracker) {
    // Declared first, so the bar moves one step on every way out, including failures and the early
    // return.
    BarStep step(tracker);
    // Declared outside the try block because the cleanup after the handlers needs them.
    std::u16string tempIxx, tempXml, ixx, xml;

    try {
        CIXXMetaParser parser;
        parser.Parse(parameterFile);

        const std::u16string copyFolder = IndexFolderOf(extracted);
        // copyFolder ends in a backslash; the extra unit allows for it, so the folder itself may
        // have up to 260 units.
        if (copyFolder.size() > kMaxPath + 1) AfxThrowNotSupportedException();
        // A folder that already exists is fine, since the indexes of one table share it.
        if (!CreateDirectoryW(copyFolder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            AfxThrowFileException(CFileException::generic, -1, copyFolder.c_str());
        const std::u16string title = ext::FileTitle(parameterFile);
        ixx = copyFolder + title + u".ixx";
        xml = copyFolder + title + u".xml";
        if (ixx.size() > kMaxPath || xml.size() > kMaxPath) AfxThrowNotSupportedException();
        const std::u16string descriptor = DescriptorOf(extracted);
        // Skipped only when all three files stand. If one is missing the index is built again and
        // the files under the final names are replaced.
        if (ext::FileExists(ixx) && ext::FileExists(xml) && ext::FileExists(descriptor)) return false;

        CMyUnkPtr<ext::CIBMessanger> messenger;
        if (!ext::CreateIBMessanger(tracker, messenger)) AfxThrowNotSupportedException();
        messenger->Post1(dda::kInfo, kCodeBuildingIndex, ixx.c_str());

        const GUID guid = win32::NewGuid();
        // A GUID with a zero in one of its first three fields is refused before anything is built.
        if (guid.Data1 == 0 || guid.Data2 == 0 || guid.Data3 == 0) ThrowIMException(-16);

        // Built and described under hidden names; the final names appear only
        // once both files stand.
        tempIxx = copyFolder + u"." + title + u".ixx.building";
        // The builder writes the parameter file beside the index it builds.
        tempXml = kvo2x0ixx::CIxxBuilder::ParameterFilePath(tempIxx);
        // Removes leftovers of an interrupted build, so that the existence test on tempXml below
        // sees only what this build wrote.
        RemoveFile(tempIxx);
        RemoveFile(tempXml);
        CGCCanceller canceller(tracker);
        kvo2x0ixx::CIxxStatusAdapter status(nullptr, &canceller);
        kvo2x0ixx::CIxxBuilder builder;
        const std::u16string sourceIndex = ext::FolderPart(parameterFile) + title + u".ixx";
        kvo2x0ixx::SourceIndexSettings used;
        if (!builder.RebuildIndex(source, sourceIndex, extracted, tempIxx, guid, &status, &used))
            AfxThrowNotSupportedException();
        // If the builder left no parameter file, the parsed one is written, so the second rename
        // has a file to move.
        if (!ext::FileExists(tempXml) && !parser.Write(tempXml)) AfxThrowNotSupportedException();

        kvo2x0ixx::CIxxFileReader reader;
        if (!reader.Open(tempIxx.c_str())) AfxThrowNotSupportedException();
        // The GUID for the descriptor is read back from the built file, so the entry matches what
        // the index holds. The reader is closed before the rename, which an open file could block.
        const GUID stored = reader.IndexGuid();
        reader.Close();

        if (!Replace(tempIxx, ixx) || !Replace(tempXml, xml)) AfxThrowNotSupportedException();
        CIndexDescriptorEditor editor;
        if (!editor.Open(descriptor)) AfxThrowNotSupportedException();
        // The path is relative to the descriptor's folder: "C:\out\roads.idx\" without its last
        // backslash gives "roads.idx", hence ".\roads.idx\name.ixx".
        const std::u16string relative = u".\\" + ext::FileNamePart(copyFolder.substr(0, copyFolder.size() - 1)) +
                                        u"\\" + ext::FileNamePart(ixx);
        if (!editor.AddAttributeIndex(relative, parser.GetFormulaQuery(false), stored))
            AfxThrowNotSupportedException();
        messenger->Post(dda::kInfo, kCodeAttributeIndexCreated);
        return true;
    } catch (CException* e) {
        // MFC exceptions are thrown as pointers, and the handler that keeps one must delete it.
        // Control then falls through to the cleanup.
        e->Delete();
    } catch (...) {
    }
    // tempIxx is still empty if the failure came before the build was set up; files already under
    // the final names are then left alone.
    if (!tempIxx.empty()) {
        RemoveFile(tempIxx);
        RemoveFile(tempXml);
        // Whatever stands under the final names is not this build's index.
        RemoveFile(ixx);
        RemoveFile(xml);
    }
    return false;
}

}  // namespace geocodeext
