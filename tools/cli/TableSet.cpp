/*
 * Replaces a table set by way of a stage: leftovers of earlier writes are dealt with, the members
 * that already exist are noted, the caller writes under the staged base, and the result is
 * installed over the old set. Folders in the way are refused before the stage is begun, so no
 * writing is wasted on them.
 */
#include "tools/cli/TableSet.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/io/StagedOutput.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/WriteSet.h"
#include "platform/win32/paths.h"

namespace cli {

void WriteTableSet(const std::string& outBase, const std::function<void(const std::string&)>& write) {
    namespace fs = std::filesystem;
    const fs::path base(outBase);
    const fs::path folder = base.parent_path().empty() ? fs::path(".") : base.parent_path();
    kvodb_utils::RemoveFolderWriteLeftovers(win32::FromHostPath(folder.string()).c_str());
    std::vector<std::string> older;
    std::error_code ec;
    for (const char* ext : {".kvo", ".kvi", ".prj"}) {
        const std::string name = base.filename().string() + ext;
        // Looks at a link itself and not its target, so a link to a folder, or a dangling one,
        // counts as an older member.
        const fs::file_status there = fs::symlink_status(folder / name, ec);
        if (fs::is_directory(there))
            throw shptable::Error((folder / name).string() + (std::string(ext) == ".kvo" ? ": Can't create output kvo file: " : ": ") +
                                  std::strerror(EISDIR));
        if (fs::exists(there)) older.push_back(name);
    }
    decore::StagedOutput stage;
    // Cleared so that a failing Begin is not blamed on a stale error.
    errno = 0;
    if (!stage.Begin(outBase))
        throw shptable::Error(outBase + ".kvo: Can't create output kvo file" + (errno ? std::string(": ") + std::strerror(errno) : std::string()));
    try {
        write(stage.StagedBase());
    } catch (const shptable::Error& e) {
        // The files of the set are named where they go, not in the stage.
        std::string text = e.what();
        const std::string& staged = stage.StagedBase();
        // The search restarts from the beginning after each replacement, so outBase must not
        // contain the staged base.
        for (std::size_t at; (at = text.find(staged)) != std::string::npos;) text.replace(at, staged.size(), outBase);
        throw shptable::Error(text);
    }
    std::string cause;
    if (!stage.Install(older, &cause)) throw shptable::Error(outBase + ".kvo: cannot be installed: " + cause);
}

}  // namespace cli
