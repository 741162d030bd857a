/*
 * Builds the section names and reads the text parameters of the level steps, and loads and stores
 * turn pair files. Such a file is a 12-byte header, with the tag at 0, the pair count at 4 and the
 * sorted flag at 8, followed by two 32-bit words per pair. A header obtained from ReadTurnPairFile
 * can be passed on to WriteTurnPairFile, which replaces the count and the flag.
 */
#include "engine/network/build/hierarchy/LevelFiles.h"

#include <algorithm>

#include "engine/core/io/Coding.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/levelweights/LevelFileOutput.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

std::u16string LevelSection(int level) {
    const std::string n = std::to_string(level);
    return u"Level" + std::u16string(n.begin(), n.end());
}

// The size includes the terminating zero and must be at least 1.
std::u16string LevelParameter(const std::u16string& section, const char16_t* key, int size) {
    std::vector<WCHAR> buffer(static_cast<std::size_t>(size));
    GetBuildParamString(section.c_str(), key, u"", buffer.data(), size);
    return buffer.data();
}

bool ReadTurnPairFile(const std::u16string& path, bool missingIsEmpty, BYTE header[12],
                      std::vector<std::uint32_t>& pairs) {
    std::fill_n(header, 12, BYTE{0});
    // The header is made valid before the open, so the early return for a missing file already has
    // its result.
    decore::StoreUInt32(header, kTurnPairFileTag);
    pairs.clear();
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error)) {
        if (missingIsEmpty) return true;
        ReportCode(51, path.c_str());
        return false;
    }
    try {
        const ULONGLONG length = file.GetLength();
        std::vector<BYTE> bytes;
        // The count is checked against the file length in 64 bits, so the product cannot wrap, and
        // before any buffer is sized from it. Three pairs need 12 + 24 = 36 bytes; a longer file
        // is accepted.
        bool ok = file.Read(header, 12) == 12 && decore::LoadUInt32(header) == kTurnPairFileTag &&
                  length >= 12 + 8 * std::uint64_t{decore::LoadUInt32(header + 4)};
        if (ok) {
            bytes.resize(8 * std::size_t{decore::LoadUInt32(header + 4)});
            ok = bytes.empty() || file.Read(bytes.data(), static_cast<UINT>(bytes.size())) == bytes.size();
        }
        if (ok) {
            pairs.resize(bytes.size() / 4);
            for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = decore::LoadUInt32(bytes.data() + 4 * i);
            return true;
        }
    } catch (CException* e) {
        // A read error ends like a malformed file, with no pairs and code 57.
        e->Delete();
    }
    pairs.clear();
    ReportCode(57, path.c_str());
    return false;
}

void WriteTurnPairFile(const std::u16string& path, const BYTE header[12], bool sorted,
                       const std::vector<std::uint32_t>& pairs) {
    BYTE h[12];
    std::copy_n(header, 12, h);
    // The vector holds from and to words alternately, so its size must be even: six words are
    // three pairs.
    decore::StoreUInt32(h + 4, static_cast<std::uint32_t>(pairs.size() / 2));
    h[8] = sorted ? 1 : 0;
    CLevelFileOutput out(path);
    out.Bytes(h, 12);
    out.Words(pairs);
    out.Commit();
}

}  // namespace netbuild
