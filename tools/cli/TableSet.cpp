#include "tools/cli/TableSet.h"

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
        const fs::file_status there = fs::symlink_status(folder / name, ec);
        if (fs::is_directory(there)) throw shptable::Error((folder / name).string() + ": is a folder");
        if (fs::exists(there)) older.push_back(name);
    }
    decore::StagedOutput stage;
    if (!stage.Begin(outBase)) throw shptable::Error(outBase + ".kvo: no stage can be made in " + folder.string());
    write(stage.StagedBase());
    std::string cause;
    if (!stage.Install(older, &cause)) throw shptable::Error(outBase + ".kvo: cannot be installed: " + cause);
}

}  // namespace cli
