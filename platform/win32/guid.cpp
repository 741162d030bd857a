/*
 * Parses GUID text and makes random GUIDs. Both ReadGuidDigits overloads run one template that
 * consumes fixed-width hexadecimal fields in order and stops at the first misfit. NewGuid takes 16
 * bytes from a per-thread pool filled by getrandom, stamps version and variant on them, and falls
 * back to libuuid when the pool cannot be filled. The pool needs no lock, but must be forgotten
 * after a fork.
 */
#include "platform/win32/guid.h"

#include <pthread.h>
#include <sys/random.h>
#include <uuid/uuid.h>

#include <cstdint>
#include <mutex>

namespace win32 {
namespace {

template <class Char>
int HexValue(Char c) noexcept {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

template <class Char>
std::size_t Read(const Char* text, std::size_t size, bool hyphens, GUID* guid) noexcept {
    if (!text || !guid) return 0;
    std::size_t at = 0;
    // Reads `digits` digits after an optional hyphen; false when out of place.
    auto field = [&](int digits, bool hyphen, std::uint32_t& value) {
        if (hyphen) {
            if (at >= size || text[at] != '-') return false;
            ++at;
        }
        value = 0;
        for (int i = 0; i < digits; ++i, ++at) {
            // The end of the text counts as a bad digit, so nothing past size is read.
            const int v = at < size ? HexValue(text[at]) : -1;
            if (v < 0) return false;
            value = value << 4 | static_cast<std::uint32_t>(v);
        }
        return true;
    };
    std::uint32_t v;
    if (!field(8, false, v)) return 0;
    guid->Data1 = v;
    if (!field(4, hyphens, v)) return 0;
    guid->Data2 = static_cast<std::uint16_t>(v);
    if (!field(4, hyphens, v)) return 0;
    guid->Data3 = static_cast<std::uint16_t>(v);
    for (int i = 0; i < 8; ++i) {
        if (!field(2, hyphens && (i == 0 || i == 2), v)) return 0;
        guid->Data4[i] = static_cast<std::uint8_t>(v);
    }
    return at;
}

}  // namespace

std::size_t ReadGuidDigits(const char* text, std::size_t size, bool hyphens, GUID* guid) noexcept {
    return Read(text, size, hyphens, guid);
}

std::size_t ReadGuidDigits(const char16_t* text, std::size_t size, bool hyphens, GUID* guid) noexcept {
    return Read(text, size, hyphens, guid);
}

namespace {

// Random bytes drawn from the system a page at a time: a GUID per call to
// the system (or libuuid's per-call seeding) costs more than a table's
// blocks are worth. A forked child draws its own.
struct RandomPool {
    unsigned char bytes[4096];
    // Starts out as used up, so a thread's first Draw fills the pool.
    std::size_t used = sizeof bytes;
};

thread_local RandomPool tPool;

// Runs in the forked child on the thread that called fork, the only one there, so resetting this
// one thread's pool is enough. Without it parent and child would hand out the same GUIDs.
void ForgetPool() { tPool.used = sizeof tPool.bytes; }

bool Draw(unsigned char* out) noexcept {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, &ForgetPool); });
    RandomPool& pool = tPool;
    // One fill of 4096 bytes serves 256 draws of 16.
    if (pool.used + 16 > sizeof pool.bytes) {
        std::size_t got = 0;
        while (got < sizeof pool.bytes) {
            const ssize_t n = ::getrandom(pool.bytes + got, sizeof pool.bytes - got, 0);
            // getrandom may return fewer bytes than asked, hence the loop. On failure `used` is
            // left alone, so a half-filled pool is never drawn from and the next call starts over.
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        pool.used = 0;
    }
    for (int i = 0; i < 16; ++i) out[i] = pool.bytes[pool.used + static_cast<std::size_t>(i)];
    pool.used += 16;
    return true;
}

}  // namespace

GUID NewGuid() noexcept {
    uuid_t u;
    if (Draw(u)) {
        // Only the top bits change: 0xAB becomes 0x4B here, and 0xFF in u[8] becomes 0xBF.
        u[6] = static_cast<unsigned char>((u[6] & 0x0F) | 0x40);  // version 4
        u[8] = static_cast<unsigned char>((u[8] & 0x3F) | 0x80);  // variant 10
    } else {
        uuid_generate_random(u);
    }
    GUID g;
    // The bytes are taken most significant first whatever the machine's byte order: 12 34 56 78
    // gives Data1 0x12345678, and the version digit lands at the top of Data3.
    g.Data1 = static_cast<std::uint32_t>(u[0]) << 24 | static_cast<std::uint32_t>(u[1]) << 16 |
              static_cast<std::uint32_t>(u[2]) << 8 | u[3];
    g.Data2 = static_cast<std::uint16_t>(u[4] << 8 | u[5]);
    g.Data3 = static_cast<std::uint16_t>(u[6] << 8 | u[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = u[8 + i];
    return g;
}

}  // namespace win32
