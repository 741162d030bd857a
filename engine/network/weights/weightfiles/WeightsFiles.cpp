/*
 * Opens a weights file with the reader its tag calls for and turns failures into one engine error
 * that names the path. OpenWeightsFile reads the tag, closes the file and lets OpenReader create
 * the reader, which opens the path again. BlockTableFault is the table check for a reader's Open,
 * whose fault text ThrowDamagedLevelFile puts into the error.
 */
#include "engine/network/weights/weightfiles/WeightsFiles.h"

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/weightfiles/WeigFile.h"
#include "engine/network/weights/weightfiles/Wei2File.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netweights {

namespace {

template <class T>
void OpenReader(const std::u16string& path, CMyUnkPtr<CWeightsFileI>& out) {
    // out owns the reader from here on, so file is still valid in the handler, where its fault
    // text is read.
    T* file = CreateCounted<T>(out);
    try {
        file->Open(path);
    } catch (CException* e) {
        ThrowDamagedLevelFile(e, path, file->Fault());
    }
}

}  // namespace

void ThrowDamagedLevelFile(CException* e, const std::u16string& path, const char16_t* fault) {
    // The bare throw passes on the exception being handled, with its own type.
    if (e->IsKindOf(RUNTIME_CLASS(CMemoryException)) || e->IsKindOf(RUNTIME_CLASS(CIMExceptionEx))) throw;
    e->Delete();
    ThrowIMException(-11, path.c_str(), fault ? fault : u"the file does not read");
}

const char16_t* BlockTableFault(const std::vector<std::uint32_t>& offsets, std::uint64_t first,
                                std::uint64_t fileBytes, std::uint32_t perBlock, std::uint64_t records) {
    if (offsets.empty()) return u"no block table";
    std::uint64_t left = records;
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        const std::uint64_t start = offsets[i], end = offsets[i + 1];
        if (start < first) return i == 0 ? u"a block starts inside the header" : u"the block offsets go backwards";
        if (end > fileBytes) return u"the file ends inside its blocks";
        // The last block may be partly filled: 250 records at 100 a block leave 50, which need (50
        // + 7) / 8 = 7 bytes.
        const std::uint64_t held = std::min<std::uint64_t>(left, perBlock);
        if (end < start + (held + 7) / 8) return u"a block is shorter than a bit for each of its records";
        left -= held;
        // The next block may not start before this one ends; gaps between blocks are accepted.
        first = end;
    }
    if (offsets.back() > fileBytes) return u"the file ends inside its blocks";
    return nullptr;
}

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
        OpenReader<CWeigFile>(path, fresh);
    } else if (tag == kWei2Tag) {
        OpenReader<CWei2File>(path, fresh);
    } else {
        ThrowIMException(-11, path.c_str());
    }
    // Reached only after a successful open, so a failure leaves the caller's pointer as it was.
    out = std::move(fresh);
}

}  // namespace netweights
