// Rebuild of every attribute index of a data set on another table.
//
//   source descriptor  <source folder><source name>.idi
//   target table       <target folder><target name>.kvo
//   index folder       <target folder><target name>.idx/
//   new index          <index folder><source index name>.ixx
//   descriptor entry   .\<target name>.idx\<source index name>.ixx
#include "engine/Bixx/build/IxxBuilder.h"
#include "engine/Bixx/build/XmlForms.h"
#include "engine/Bixx/ixx/IxxFileWriter.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/win32/files.h"
#include "platform/win32/guid.h"

namespace kvo2x0ixx {

namespace {

// Cuts a path at its last separator or drive colon, then drops the last extension of the name.
// "C:\data\roads.v2.kvo" gives the folder "C:\data\", separator included, and the name "roads.v2";
// a path without a separator gives an empty folder. A name passed without an extension still loses
// whatever follows its last dot.
struct Split {
    std::u16string folder, name;
    explicit Split(const std::u16string& path) {
        const std::size_t cut = path.find_last_of(u"\\/:");
        folder = cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
        name = cut == std::u16string::npos ? path : path.substr(cut + 1);
        const std::size_t dot = name.find_last_of(u'.');
        if (dot != std::u16string::npos) name.erase(dot);
    }
};

// A finished index: the build succeeded and left a writable, non-empty file.
bool IndexWritten(bool built, const std::u16string& path) {
    // The attribute test opens nothing, so it can't notice a handle that still has the file open
    // for writing. The open below shares reading only and fails in that case.
    if (!built || !FileIsWritable(path)) return false;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD low = GetFileSize(h, &high);
    CloseHandle(h);
    // Both halves of the size count: a file of exactly 4 GiB has a low half of 0 and a high half
    // of 1, and it is not empty.
    return low != INVALID_FILE_SIZE && (low != 0 || high != 0);
}

}  // namespace

// Takes the indexes of the source descriptor one by one: read the settings, build under a new
// GUID, check the file, enter it in the target descriptor. Unreadable settings or an index that
// was not written are reported and the loop goes on, while an exception ends the whole run.
void CIxxBuilder::BuildAll(const WCHAR* sourceDataSet, const WCHAR* targetDataSet, IStatusInfo* status) {
    m_status = status;
    m_created = 0;
    const Split source(sourceDataSet != nullptr ? sourceDataSet : u"");
    const Split target(targetDataSet != nullptr ? targetDataSet : u"");
    const std::u16string sourceDescriptor = source.folder + source.name + u".idi";
    const std::u16string targetDescriptor = target.folder + target.name + u".idi";
    const std::u16string indexFolder = target.folder + target.name + u".idx/";
    const DWORD attributes = GetFileAttributesW(sourceDescriptor.c_str());
    // Without a source descriptor the run ends here, before the index folder is made and without a
    // report; m_created stays 0.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
    m_sourceTable = source.folder + source.name + u".kvo";
    m_targetTable = target.folder + target.name + u".kvo";
    // The result is not tested, because the call also fails when the folder is already there from
    // an earlier run, and that folder is then used.
    CreateDirectoryW(indexFolder.c_str(), nullptr);
    try {
        std::vector<std::u16string> indexes;
        ReadDescriptor(sourceDescriptor, source.folder, &indexes);
        int created = 0;
        for (const std::u16string& u : indexes) {
            SourceIndexSettings s;
            s.options = kDefaultBuildOptions;
            if (!ReadSourceIndex(u, &s)) {
                Report(kWarning, u"Failed to get parameters of the '" + u + u"' index");
                continue;
            }
            const Split index(u);
            const std::u16string newPath = indexFolder + index.name + u".ixx";
            // The same GUID goes into the build and into the descriptor entry, which ties the two
            // together.
            const GUID guid = win32::NewGuid();
            Report(kInfo, u"Building '" + newPath + u"' index...");
            Build(m_targetTable.c_str(), newPath.c_str(), guid, s.flags, s.options, s.encoderId,
                  decore::str_t(s.encoderText.c_str()), s.crackerId, decore::str_t(s.crackerText.c_str()), status);
            // Set again after Build, so that the reports below reach the caller's status whatever
            // Build left in the member.
            m_status = status;
            // The writer's lock on an existing target, or an older index left
            // at the path, must not pass for this build's index.
            if (!IndexWritten(m_built, newPath)) {
                Report(kError, u"The index '" + newPath + u"' not created");
                continue;
            }
            const std::u16string relative = u".\\" + target.name + u".idx\\" + index.name + u".ixx";
            // An index counts only once its descriptor entry is made. The member is updated at
            // each success, so the count still holds if a later index throws.
            if (UpdateDescriptor(targetDescriptor, relative, guid, s.queryText)) m_created = ++created;
        }
        // RemoveDirectoryW deletes only an empty folder, so indexes left there by earlier runs
        // survive a run that created none.
        if (created > 0)
            Report(kInfo, Wide(std::to_string(created).c_str()) + (created > 1 ? u" indexes created" : u" index created"));
        else
            RemoveDirectoryW(indexFolder.c_str());
    } catch (...) {
        ReportFailure();
    }
    if (m_status != nullptr) m_status->SetProgress(u"", 0);
}

// Rebuilds one index with the settings of an existing one. It makes no descriptor entry, which is
// left to the caller.
bool CIxxBuilder::RebuildIndex(const std::u16string& sourceTable, const std::u16string& sourceIndex,
                               const std::u16string& targetTable, const std::u16string& indexPath,
                               const GUID& indexGuid, IStatusInfo* status, SourceIndexSettings* used) {
    m_status = status;
    m_sourceTable = sourceTable;
    m_targetTable = targetTable;
    SourceIndexSettings s;
    s.options = kDefaultBuildOptions;
    bool read = false;
    try {
        // An index file that is absent or read-only sends the lookup to its parameter file, whose
        // settings are accepted for the formula encoder alone.
        read = FileIsWritable(sourceIndex) ? ReadSourceIndex(sourceIndex, &s)
                                           : ReadBuildParameterFile(ParameterFilePath(sourceIndex), &s) &&
                                                 s.encoderId == kFormulaEncoderId;
    } catch (...) {
        read = false;
    }
    if (!read) return false;
    Build(targetTable.c_str(), indexPath.c_str(), indexGuid, s.flags, s.options, s.encoderId,
          decore::str_t(s.encoderText.c_str()), s.crackerId, decore::str_t(s.crackerText.c_str()), status);
    m_status = status;
    // Filled before the result is checked, so the caller gets the settings even when the index was
    // not written; it stays untouched when they could not be read.
    if (used) *used = s;
    return IndexWritten(m_built, indexPath);
}

}  // namespace kvo2x0ixx
