/*
 * Buffers the bytes of one file into a temporary, then swaps that file with its target in separate
 * steps that can be undone. The calls run open, writes, flush, close, then backupTarget and
 * commit, and finally removeBackup or restoreTarget. m_pending marks a closed temporary that waits
 * for commit, and m_committed marks a file that already lies at the target; together they decide
 * what discard and restoreTarget may touch.
 */
#include "extractor/kvowriter/PortableFileWriter.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/core/io/Coding.h"
#include "engine/core/values/Guid.h"
#include "engine/table/PortableFileReader.h"
#include "platform/win32/crt.h"
#include "platform/win32/files.h"

namespace kvodb_utils {

bool CPortableFileWriter::open(const decore::str_t& target, const decore::str_t& temporary) {
    // Must run before the names are replaced, because discard deletes the earlier temporary by the
    // name still held in m_temporary.
    if (isOpen() || m_pending) discard();
    m_position = 0;
    m_buffered = 0;
    m_pending = false;
    m_committed = false;
    m_target = target;
    m_temporary = temporary;
    m_backup.Empty();
    m_descriptor = _wopen(m_temporary.w_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    return m_descriptor >= 0;
}

void CPortableFileWriter::WriteRaw(const void* data, std::uint32_t size) {
    const auto* p = static_cast<const BYTE*>(data);
    while (size > 0) {
        const int n = _write(m_descriptor, p, size);
        // _write may take fewer bytes than asked, so the loop goes on with the rest. A result of 0
        // counts as failure too, since the loop would otherwise never end.
        if (n <= 0) throw "writing file failed";
        p += n;
        size -= static_cast<std::uint32_t>(n);
    }
}

void CPortableFileWriter::write(const void* data, std::uint32_t size) {
    if (!isOpen() || size == 0) return;
    const auto* p = static_cast<const BYTE*>(data);
    if (m_buffered + size <= kBufferSize) {
        std::memcpy(m_buffer + m_buffered, p, size);
        m_buffered += size;
    } else {
        // With 1000 bytes buffered, a write of 100 fills the last 24, flushes, and keeps 76 in the
        // buffer. A write of 3000 leaves 2976 after the same 24, which is at least a full buffer
        // and goes straight to the file.
        const std::uint32_t head = kBufferSize - m_buffered;
        std::memcpy(m_buffer + m_buffered, p, head);
        m_buffered = kBufferSize;
        flush();
        const std::uint32_t rest = size - head;
        if (rest >= kBufferSize) {
            WriteRaw(p + head, rest);
        } else {
            std::memcpy(m_buffer, p + head, rest);
            m_buffered = rest;
        }
    }
    m_position += size;
}

void CPortableFileWriter::writeWord(std::uint16_t v) {
    BYTE b[2];
    decore::StoreUInt16(b, v);
    write(b, 2);
}
void CPortableFileWriter::writeDword(std::uint32_t v) {
    BYTE b[4];
    decore::StoreUInt32(b, v);
    write(b, 4);
}
void CPortableFileWriter::writeDdword(std::uint64_t v) {
    BYTE b[8];
    decore::StoreUInt64(b, v);
    write(b, 8);
}
void CPortableFileWriter::writeDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    writeDdword(bits);
}
void CPortableFileWriter::writeGuid(const GUID& g) {
    BYTE b[16];
    WriteGuidLE(g, b);
    write(b, 16);
}
void CPortableFileWriter::writeVluint7(std::uint64_t v) {
    if (!isOpen()) return;
    BYTE b[10];
    write(b, static_cast<std::uint32_t>(EncodeVluint7_64(v, b)));
}
void CPortableFileWriter::writeVluint15(std::uint64_t v) {
    if (!isOpen()) return;
    BYTE b[10];
    write(b, static_cast<std::uint32_t>(EncodeVluint15(v, b)));
}

void CPortableFileWriter::flush() {
    if (!isOpen() || m_buffered == 0) return;
    WriteRaw(m_buffer, m_buffered);
    m_buffered = 0;
    // Returns to the end of the file, so that after a header is patched in at an earlier offset
    // the next bytes are appended.
    _lseeki64(m_descriptor, 0, SEEK_END);
}

void CPortableFileWriter::seek(std::uint64_t offset) {
    if (!isOpen()) return;
    // The buffered bytes belong to the old offset and must go out first. Since flush leaves the
    // file at its end, the move to the new offset has to come after it.
    flush();
    m_position = offset;
    _lseeki64(m_descriptor, static_cast<std::int64_t>(offset), SEEK_SET);
}

void CPortableFileWriter::close() {
    if (!isOpen()) return;
    _close(m_descriptor);
    m_descriptor = -1;
    m_buffered = 0;
    // backupTarget and commit act only on a pending file, so they need this close first.
    m_pending = true;
}

void CPortableFileWriter::discard() {
    if (isOpen()) {
        _close(m_descriptor);
        m_descriptor = -1;
        m_buffered = 0;
        _wremove(m_temporary.w_str());
        m_pending = false;
    } else if (m_pending) {
        // Once commit has cleared m_pending, neither branch runs, so the destructor leaves a
        // committed file in place.
        _wremove(m_temporary.w_str());
        m_pending = false;
    }
}

bool MakeFolderOf(const WCHAR* path) {
    // Drive ("c:") and folder split by hand: paths of any length.
    std::u16string folder(path);
    const std::size_t slash = folder.find_last_of(u"\\/:");
    // Keeps the separator: "c:\a\b.kvo" gives the folder "c:\a\", split into the drive "c:" and
    // "\a\". The walk then tests "c:\a". A bare file name gives an empty folder and needs nothing
    // made.
    folder.resize(slash == std::u16string::npos ? 0 : slash + 1);
    const std::size_t driveLength = folder.size() >= 2 && folder[1] == u':' ? 2 : 0;
    const std::u16string drive = folder.substr(0, driveLength), dir = folder.substr(driveLength);
    if (folder.empty()) return true;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    // Walk the components from the drive's root (or the current folder for a
    // relative path), making each missing one. The process's current folder
    // is never changed.
    std::u16string walked = drive;
    const std::u16string rest = dir;
    std::size_t i = 0;
    if (!rest.empty() && (rest[0] == u'\\' || rest[0] == u'/')) {
        walked += u'\\';
        i = 1;
    }
    while (i < rest.size()) {
        std::size_t j = i;
        while (j < rest.size() && rest[j] != u'\\' && rest[j] != u'/') ++j;
        // Doubled or trailing separators give an empty component, which is skipped.
        if (j > i) {
            walked.append(rest, i, j - i);
            const DWORD a = GetFileAttributesW(walked.c_str());
            if (a == INVALID_FILE_ATTRIBUTES) {
                if (_wmkdir(walked.c_str()) != 0) return false;
            } else if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
                return false;
            }
            walked += u'\\';
        }
        i = j + 1;
    }
    return true;
}

bool CPortableFileWriter::checkTarget() {
    if (!MakeFolderOf(m_target.w_str())) return false;
    // Mode 0 tests existence and mode 2 write permission; a target that does not exist yet passes.
    if (_waccess(m_target.w_str(), 0) != 0) return true;
    return _waccess(m_target.w_str(), 2) == 0;
}

bool CPortableFileWriter::backupTarget() {
    m_backup.Empty();
    // With no closed file waiting there is nothing to replace, so the target stays where it is and
    // the step succeeds.
    if (!m_pending) return true;
    decore::str_t backup = m_temporary;
    backup += u".old";
    if (_wrename(m_target.w_str(), backup.w_str()) == 0) {
        m_backup = backup;
        return true;
    }
    // A target that does not exist needs no backup.
    return _waccess(m_target.w_str(), 0) != 0 && errno == ENOENT;
}

bool CPortableFileWriter::commit() {
    if (!m_pending) return false;
    // _wrename does not replace an existing file, so the target name must be free. The result is
    // ignored because backupTarget has normally moved the old file away already.
    _wremove(m_target.w_str());
    if (_wrename(m_temporary.w_str(), m_target.w_str()) != 0) return false;
    m_pending = false;
    m_committed = true;
    return true;
}

bool CPortableFileWriter::removeBackup() {
    // From here on restoreTarget no longer takes the new file back off the target.
    m_committed = false;
    if (m_backup.empty()) return true;
    if (_wremove(m_backup.w_str()) != 0) return false;
    m_backup.Empty();
    return true;
}

bool CPortableFileWriter::restoreTarget() {
    bool ok = true;
    // The new file has to leave the target name before the backup can be renamed onto it. If
    // either rename fails the result is false, and a backup that could not be moved keeps its name
    // in m_backup.
    if (m_committed) {
        // Take the new file off the target again; it waits under its
        // temporary name for discard.
        if (_wrename(m_target.w_str(), m_temporary.w_str()) == 0) {
            m_pending = true;
            m_committed = false;
        } else {
            ok = false;
        }
    }
    if (!m_backup.empty()) {
        if (_wrename(m_backup.w_str(), m_target.w_str()) == 0) m_backup.Empty();
        else ok = false;
    }
    return ok;
}

}  // namespace kvodb_utils
