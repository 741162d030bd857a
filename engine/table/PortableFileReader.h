// Buffered little-endian reader of table files, and the vluint7 / vluint15
// forms of the compressed table format.
//
//   vluint7:  bytes  [1ggggggg]* [0ggggggg]   7-bit groups, lowest first,
//             at most 10 bytes (the 10th group gives bit 63 only)
//   vluint15: words  [1ggg...g]* [0ggg...g]   15-bit groups in little-endian
//             16-bit words, lowest first, at most 5 words
//
// Every failure is thrown as a narrow text (const char*), never returned: an
// end of file names the operation ("readDword: end of file"), a value longer
// than 64 bits is "readVluint7: corrupted value". Reads never pass the file
// length taken at open, so a caller that checks its counts against
// Length() cannot be led outside the file.
//
// Reads go through a window of kCacheSize bytes; a reader asked to hold a
// small file whole (HoldWhole) reads it once and serves every read from
// memory, with no further call to the system.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/io/Coding.h"
#include "platform/win32/types.h"

namespace kvodb_utils {

class CPortableFileReader {
public:
    static constexpr std::uint32_t kCacheSize = 2048;

    CPortableFileReader() = default;
    ~CPortableFileReader() { close(); }
    CPortableFileReader(const CPortableFileReader&) = delete;
    CPortableFileReader& operator=(const CPortableFileReader&) = delete;

    // Opens read-only; an open reader keeps its file. Failure only shows in
    // isOpen().
    void open(const WCHAR* path);
    // Closes the descriptor when open; returns the close result (0 when
    // nothing was open).
    int close();
    bool isOpen() const noexcept { return m_opened; }
    // An open file of at most limit bytes is read whole into memory, the
    // position kept; true when it is held so. The next open or close
    // lets it go.
    bool HoldWhole(std::uint64_t limit);

    std::uint64_t Length() const noexcept { return m_length; }
    std::uint64_t Position() const noexcept { return m_position; }
    std::uint64_t Remaining() const noexcept { return m_length - m_position; }

    // mode 0 relative, 1 absolute, 2 from the end. Past the length: stands at
    // the end and throws "seek: end of file". Returns the cached bytes.
    std::uint32_t seek(int mode, std::int64_t offset);
    void seekBy(std::int64_t delta) { seek(0, delta); }
    void seekTo(std::uint64_t position) { seek(1, static_cast<std::int64_t>(position)); }
    // Refills the cache with a window placed by the cache mode around pos.
    void UpdateCache(std::uint64_t pos);
    void SetCacheMode(int mode) noexcept { m_cacheMode = mode; }
    std::uint32_t Available() const noexcept { return m_available; }

    void readBytes(void* buffer, std::uint32_t n);
    void readByte(BYTE* v);
    void readWord(std::uint16_t* v);
    void readDword(std::uint32_t* v);
    void readDouble(double* v);
    void readDdword(std::uint64_t* v);
    void readGuid(GUID* v);
    std::uint64_t readVluint7();
    std::uint64_t readVluint15();
    void skipVluint7(int n);
    void skipVluint15(int n);

private:
    // Makes k bytes available at the position or throws eofText.
    void Need(std::uint32_t k, const char* eofText);
    void Take(void* out, std::uint32_t k) noexcept;
    // Reads n bytes at offset into out; false on a failed or short read.
    bool ReadAt(std::uint64_t offset, void* out, std::uint64_t n);
    // Lets the whole file go and returns to the window.
    void Release();

    bool m_opened = false;
    bool m_held = false;  // the whole file is in m_whole
    bool m_cacheInvalid = true;
    int m_cacheMode = 0;
    int m_descriptor = -1;
    std::uint64_t m_length = 0;
    std::uint64_t m_position = 0;
    std::uint32_t m_available = 0;
    const BYTE* m_next = nullptr;
    std::uint64_t m_windowStart = 0;  // file offset of m_cache[0]
    std::uint32_t m_windowSize = 0;   // bytes read into the window
    BYTE* m_window = m_cache;  // m_cache, or m_whole's bytes
    std::unique_ptr<BYTE[]> m_whole;
    BYTE m_cache[kCacheSize] = {};
};

// Memory forms over bytes already read (specInfo): the core coders
// (engine/core/io/Coding.h), kept under the names the table's writers use.
inline std::uint64_t DecodeVluint7(const BYTE* p, std::uint32_t limit, std::uint32_t* used) {
    return decore::GetVluint7(p, limit, used);
}
// Decodes at *cursor and advances it; *remaining shrinks accordingly.
std::uint64_t ReadVluint7(const BYTE** cursor, std::uint32_t* remaining);
inline int EncodeVluint7(std::uint32_t value, BYTE* out) { return decore::PutVluint7(value, out); }
inline int EncodeVluint7_64(std::uint64_t value, BYTE* out) { return decore::PutVluint7(value, out); }
inline int Vluint7Size(std::uint64_t value) { return decore::Vluint7Size(value); }
inline int EncodeVluint15(std::uint64_t value, BYTE* out) { return decore::PutVluint15(value, out); }

// False: the engine assumes a little-endian host.
constexpr bool HostIsBigEndian() { return false; }

}  // namespace kvodb_utils
