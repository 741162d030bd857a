// Buffered little-endian writer of one file of a Kvo file set.
//
// A file is written under a temporary name and moved over its target only
// when the whole set is complete:
//   checkTarget  -> the target's folder exists and the target may be written
//   backupTarget -> target moved to temporary + ".old" (none when absent)
//   commit       -> temporary moved to the target name
//   removeBackup (every file succeeded) or restoreTarget (any failed):
//                   restoreTarget also moves a file that this writer already
//                   committed back under its temporary name, so a set never
//                   ends up half new and half old.
// Write failures throw the text "writing file failed"; the steps report by
// their result.
#pragma once

#include <cstdint>

#include "engine/core/text/str_t.h"
#include "platform/win32/types.h"

namespace kvodb_utils {

class CPortableFileWriter {
public:
    static constexpr std::uint32_t kBufferSize = 1024;

    CPortableFileWriter() = default;
    ~CPortableFileWriter() { discard(); }
    CPortableFileWriter(const CPortableFileWriter&) = delete;
    CPortableFileWriter& operator=(const CPortableFileWriter&) = delete;

    // Creates the temporary file exclusively (an existing file of that name
    // fails); the target is not touched. An open file is discarded first.
    bool open(const decore::str_t& target, const decore::str_t& temporary);
    bool isOpen() const noexcept { return m_descriptor >= 0; }
    bool isPending() const noexcept { return m_pending; }
    std::uint64_t position() const noexcept { return m_position; }
    const decore::str_t& targetPath() const noexcept { return m_target; }
    const decore::str_t& temporaryPath() const noexcept { return m_temporary; }

    void write(const void* data, std::uint32_t size);
    void writeByte(BYTE v) { write(&v, 1); }
    void writeWord(std::uint16_t v);
    void writeDword(std::uint32_t v);
    void writeDdword(std::uint64_t v);
    void writeDouble(double v);
    void writeGuid(const GUID& g);
    void writeVluint7(std::uint64_t v);
    void writeVluint15(std::uint64_t v);
    void flush();
    // Flushes, then moves to an absolute offset (the gap reads as zeros).
    void seek(std::uint64_t offset);
    // Closes without flushing (callers flush first); the file waits for commit.
    void close();
    // Closes and deletes the temporary file.
    void discard();

    bool checkTarget();
    bool backupTarget();
    bool commit();
    bool removeBackup();
    bool restoreTarget();

private:
    void WriteRaw(const void* data, std::uint32_t size);

    decore::str_t m_target;
    decore::str_t m_temporary;
    decore::str_t m_backup;
    int m_descriptor = -1;
    std::uint64_t m_position = 0;
    std::uint32_t m_buffered = 0;
    BYTE m_buffer[kBufferSize] = {};
    bool m_pending = false;
    bool m_committed = false;  // this writer's file now lies at the target
};

// Makes every missing folder of the path's folder part; false when one can
// be neither found nor created.
bool MakeFolderOf(const WCHAR* path);

}  // namespace kvodb_utils
