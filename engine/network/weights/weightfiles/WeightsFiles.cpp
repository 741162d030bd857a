#include "engine/network/weights/weightfiles/WeightsFiles.h"

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/weightfiles/WeigFile.h"
#include "engine/network/weights/weightfiles/Wei2File.h"
#include "platform/mfc/file.h"

namespace netweights {

void OpenWeightsFile(const std::u16string& path, CMyUnkPtr<CWeightsFileI>& out) {
    BYTE head[4] = {};
    {
        CFile file;
        CFileException error;
        if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &error) || file.Read(head, 4) != 4)
            ThrowIMException(-11, path.c_str());
    }
    const std::uint32_t tag = decore::LoadUInt32(head);
    CMyUnkPtr<CWeightsFileI> fresh;
    if (tag == kWeigTag) {
        CreateCounted<CWeigFile>(fresh)->Open(path);
    } else if (tag == kWei2Tag) {
        CreateCounted<CWei2File>(fresh)->Open(path);
    } else {
        ThrowIMException(-11, path.c_str());
    }
    out = std::move(fresh);
}

}  // namespace netweights
