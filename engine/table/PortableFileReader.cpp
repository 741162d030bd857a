#include "engine/table/PortableFileReader.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/core/values/Guid.h"
#include "platform/win32/crt.h"

namespace kvodb_utils {

void CPortableFileReader::open(const WCHAR* path) {
    m_cacheMode = 0;
    if (m_opened) return;
    m_cacheInvalid = true;
    m_length = m_position = 0;
    m_available = 0;
    m_windowSize = 0;
    Release();
    if (!path) return;
    const int fd = _wopen(path, _O_RDONLY | _O_BINARY);
    if (fd < 0) return;
    const std::int64_t length = _filelengthi64(fd);
    if (length < 0) {
        _close(fd);
        return;
    }
    m_descriptor = fd;
    m_length = static_cast<std::uint64_t>(length);
    m_opened = true;
}

int CPortableFileReader::close() {
    int result = 0;
    if (m_descriptor >= 0) {
        result = _close(m_descriptor);
        m_descriptor = -1;
    }
    m_opened = false;
    m_cacheInvalid = true;
    m_available = 0;
    Release();
    return result;
}

void CPortableFileReader::Release() {
    m_held = false;
    m_window = m_cache;
    m_windowSize = 0;
    m_whole.reset();
}

bool CPortableFileReader::ReadAt(std::uint64_t offset, void* out, std::uint64_t n) {
    auto* bytes = static_cast<BYTE*>(out);
    while (n > 0) {
        const ssize_t got = ::pread(m_descriptor, bytes, n, static_cast<off_t>(offset));
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::uint64_t>(got);
    }
    return true;
}

bool CPortableFileReader::HoldWhole(std::uint64_t limit) {
    if (m_held) return true;
    if (!m_opened || m_length > limit || m_length > UINT32_MAX) return false;
    // Not cleared first: the read fills every byte.
    auto whole = std::make_unique_for_overwrite<BYTE[]>(static_cast<std::size_t>(std::max<std::uint64_t>(m_length, 1)));
    if (!ReadAt(0, whole.get(), m_length)) return false;
    m_whole = std::move(whole);
    m_held = true;
    m_window = m_whole.get();
    m_windowStart = 0;
    m_windowSize = static_cast<std::uint32_t>(m_length);
    m_cacheInvalid = false;
    m_next = m_window + m_position;
    m_available = static_cast<std::uint32_t>(m_length - m_position);
    return true;
}

std::uint32_t CPortableFileReader::seek(int mode, std::int64_t offset) {
    std::uint64_t target = 0;
    switch (mode) {
        case 0: target = m_position + static_cast<std::uint64_t>(offset); break;
        case 1: target = static_cast<std::uint64_t>(offset); break;
        case 2: target = m_length + static_cast<std::uint64_t>(offset); break;
        default: throw "Bad cache direction";
    }
    // Unsigned wrap-around of a negative result lands above the length too.
    if (target > m_length) {
        if (m_descriptor >= 0) _lseeki64(m_descriptor, 0, SEEK_END);
        m_position = m_length;
        m_available = 0;
        m_cacheInvalid = !m_held;
        throw "seek: end of file";
    }
    m_position = target;
    const std::uint64_t windowEnd = m_windowStart + m_windowSize;
    if (m_held || (!m_cacheInvalid && target >= m_windowStart && target <= windowEnd && windowEnd - target < kCacheSize)) {
        m_available = static_cast<std::uint32_t>(windowEnd - target);
        m_next = m_window + (target - m_windowStart);
    } else {
        // Outside the window: the next read refills it there, and until then
        // a seek back into it still finds its bytes.
        m_available = 0;
    }
    return m_available;
}

void CPortableFileReader::UpdateCache(std::uint64_t pos) {
    std::uint64_t back = 0;
    if (m_cacheMode == 1) back = 2032;
    else if (m_cacheMode == 2) back = 1024;
    if (m_held) {
        if (back > pos || pos > m_length) throw "UpdateCache: seek error";
        m_position = pos;
        m_next = m_window + pos;
        m_available = static_cast<std::uint32_t>(m_length - pos);
        return;
    }
    m_cacheInvalid = true;
    m_available = 0;
    if (back > pos || m_descriptor < 0) throw "UpdateCache: seek error";
    const std::uint64_t start = pos - back;
    std::uint64_t size = start < m_length ? m_length - start : 0;
    if (size > kCacheSize) size = kCacheSize;
    if (size && !ReadAt(start, m_cache, size)) throw "UpdateCache: read error";
    m_windowStart = start;
    m_windowSize = static_cast<std::uint32_t>(size);
    m_position = pos;
    m_next = m_cache + (pos - start < size ? pos - start : size);
    m_available = pos - start < size ? static_cast<std::uint32_t>(size - (pos - start)) : 0;
    m_cacheInvalid = false;
}

void CPortableFileReader::Need(std::uint32_t k, const char* eofText) {
    if (m_available >= k) return;
    if (!m_opened || m_position >= m_length || m_length - m_position < k) throw eofText;
    UpdateCache(m_position);
    if (m_available < k) throw eofText;
}

void CPortableFileReader::Take(void* out, std::uint32_t k) noexcept {
    std::memcpy(out, m_next, k);
    m_next += k;
    m_position += k;
    m_available -= k;
}

void CPortableFileReader::readBytes(void* buffer, std::uint32_t n) {
    if (n > m_length || m_position > m_length - n) throw "readBytes: end of file";
    if (n == 0) return;
    if (n > m_available) {
        // Straight into the caller's buffer; the window keeps its bytes, so
        // that a seek back into it (a caller restoring its position) reads
        // nothing again.
        m_available = 0;
        if (!ReadAt(m_position, buffer, n)) {
            m_cacheInvalid = true;
            throw "ReadBytes: read error";
        }
        m_position += n;
        return;
    }
    Take(buffer, n);
}

void CPortableFileReader::readByte(BYTE* v) {
    Need(1, "readByte: end of file");
    Take(v, 1);
}
void CPortableFileReader::readWord(std::uint16_t* v) {
    Need(2, "readWord: end of file");
    Take(v, 2);
}
void CPortableFileReader::readDword(std::uint32_t* v) {
    Need(4, "readDword: end of file");
    Take(v, 4);
}
void CPortableFileReader::readDouble(double* v) {
    Need(8, "readDouble: end of file");
    Take(v, 8);
}
void CPortableFileReader::readDdword(std::uint64_t* v) {
    Need(8, "readDdword: end of file");
    Take(v, 8);
}
void CPortableFileReader::readGuid(GUID* v) {
    Need(16, "readGuid: end of file");
    BYTE b[16];
    Take(b, 16);
    *v = ReadGuidLE(b);
}

std::uint64_t CPortableFileReader::readVluint7() {
    std::uint64_t result = 0;
    for (unsigned shift = 0; shift <= 63; shift += 7) {
        Need(1, "readVluint7: end of file");
        BYTE b;
        Take(&b, 1);
        result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) return result;
    }
    throw "readVluint7: corrupted value";
}

std::uint64_t CPortableFileReader::readVluint15() {
    std::uint64_t result = 0;
    for (unsigned shift = 0; shift <= 63; shift += 15) {
        Need(2, "readVluint15: end of file");
        std::uint16_t w;
        Take(&w, 2);
        result |= static_cast<std::uint64_t>(w & 0x7FFF) << shift;
        if (w < 0x8000) return result;
    }
    throw "readVluint15: corrupted value";
}

void CPortableFileReader::skipVluint7(int n) {
    for (int i = 0; i < n; ++i) {
        BYTE b;
        do {
            Need(1, "skipVluint7: end of file");
            Take(&b, 1);
        } while (b >= 0x80);
    }
}

void CPortableFileReader::skipVluint15(int n) {
    for (int i = 0; i < n; ++i) {
        std::uint16_t w;
        do {
            Need(2, "skipVluint15: end of file");
            Take(&w, 2);
        } while (w >= 0x8000);
    }
}

std::uint64_t ReadVluint7(const BYTE** cursor, std::uint32_t* remaining) {
    std::uint32_t used = 0;
    const std::uint64_t v = decore::GetVluint7(*cursor, *remaining, &used);
    *cursor += used;
    *remaining -= used;
    return v;
}

}  // namespace kvodb_utils
