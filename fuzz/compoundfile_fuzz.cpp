// The compound file: the directory read, every sub-file opened by its name
// and read, the last one grown and cut back, and the directory written back.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "engine/expr/files/CompoundFile.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/paths.h"

namespace {

// Opens the input as a compound file, reads its sub-files through streams, changes the last one
// and closes the file explicitly, so that an exception from closing still reaches the handlers of
// the target. The streams are released at the end of each round, before that Close. One seed is a
// file that Open itself creates, the other is put together byte by byte.
void Use(expr::CCompoundFile& file) {
    std::vector<char> buffer(4096);
    const LONG n = file.GetCount();
    for (LONG i = 0; i < n && i < 64; ++i) {
        CMyUnkPtr<IFileStream> stream;
        file.OpenSubFile(stream, file.GetEntry(i).name);
        // At most 16 reads of 4096 bytes, 64 KiB for a sub-file, whatever size the directory
        // claims.
        for (int k = 0; k < 16 && stream->Read(buffer.data(), static_cast<LONG>(buffer.size())) > 0; ++k) {
        }
        // Three bytes before the end, then one forward from there. In a sub-file shorter than
        // three bytes the first target lies before its start.
        stream->Seek(-3, 2);
        stream->Seek(1, 1);
        if (i + 1 == n) {
            // The write begins inside the old data and can run past its end. With the 3 bytes
            // "abc" the position is 1, so "grown" makes the length 6 and the cut leaves 3.
            stream->Write("grown", 5);
            stream->SetLength(static_cast<ULONGLONG>(stream->Seek(0, 2)) / 2);
        }
    }
    file.Close();
}

void Put32(std::string& out, std::uint32_t v) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

QUILLON_FUZZ_TARGET(compoundfile) {
    const std::u16string path = win32::FromHostPath(fuzz::PutFile("c.cfil", data, size));
    try {
        CMyUnkPtr<expr::CCompoundFile> file;
        expr::CCompoundFile::Open(file, path.c_str(), CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary, 0);
        Use(*file);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(compoundfile) {
    // A new compound file as Open writes it, and one with two sub-files.
    const std::string created = fuzz::ScratchFolder() + "/seed.cfil";
    std::remove(created.c_str());
    try {
        CMyUnkPtr<expr::CCompoundFile> file;
        expr::CCompoundFile::Open(file, win32::FromHostPath(created).c_str(),
                                  CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary, 0);
        file->Close();
    } catch (CException* e) {
        e->Delete();
    }
    std::FILE* f = std::fopen(created.c_str(), "rb");
    if (f) {
        std::vector<std::uint8_t> bytes(64);
        // Cuts the buffer to what was really read, so a file under 64 bytes gives a seed without
        // padding.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        w.Put("compoundfile", bytes);
    }
    // Positions within the text appended last: the first entry has 10 bytes of data in 16
    // allocated, the six dots being its spare room, and "tail" covers the "abc" at 16 to 19.
    const struct {
        std::u16string name;
        std::uint32_t start, dataEnd, allocEnd;
    } entries[] = {{u"_PROJECTION_", 0, 10, 16}, {u"tail", 16, 19, 19}};
    std::string out = "CFIL";
    Put32(out, 2);
    for (const auto& e : entries) {
        // A name takes a fixed 512 bytes, two for each character. Writing just the low bytes is
        // enough because these names are ASCII.
        std::string name(512, '\0');
        for (std::size_t i = 0; i < e.name.size(); ++i) name[2 * i] = static_cast<char>(e.name[i]);
        out += name;
        Put32(out, e.start);
        Put32(out, e.dataEnd);
        Put32(out, e.allocEnd);
    }
    w.PutText("compoundfile", out + "0123456789......abc");
}
