#include "platform/com/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/com/unknown.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"

namespace com {

namespace {

constexpr IID IID_IMemoryStreamBytes = {0x3E51C0A4, 0x8B7D, 0x4C29, {0x91, 0x6E, 0x2F, 0x0B, 0xD4, 0x57, 0xA3, 0x18}};

// Access to a memory stream's buffer without copying it out through Read.
struct IMemoryStreamBytes : IUnknown {
    static constexpr const IID& iid = IID_IMemoryStreamBytes;
    virtual const std::string& Bytes() = 0;
};

// The new position for a seek, or false when it would fall before 0.
bool SeekTarget(LARGE_INTEGER move, DWORD origin, ULONGLONG position, ULONGLONG size, ULONGLONG& target) {
    long long base = 0;
    switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<long long>(position); break;
        case STREAM_SEEK_END: base = static_cast<long long>(size); break;
        default: return false;
    }
    const long long delta = move.QuadPart;
    if (delta < 0 && base < -delta) return false;
    if (delta > 0 && base > std::numeric_limits<long long>::max() - delta) return false;
    target = static_cast<ULONGLONG>(base + delta);
    return true;
}

// The methods every stream here answers alike.
template <class... Is>
class StreamBase : public Object<IStream, Is...> {
public:
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

protected:
    static HRESULT Stated(STATSTG* stat, ULONGLONG size) {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = size;
        return S_OK;
    }
};

class MemoryStream final : public StreamBase<IMemoryStreamBytes> {
public:
    explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        const std::size_t left = position_ < bytes_.size() ? bytes_.size() - static_cast<std::size_t>(position_) : 0;
        const std::size_t n = std::min<std::size_t>(cb, left);
        if (n) std::memcpy(pv, bytes_.data() + position_, n);
        position_ += n;
        if (pcbRead) *pcbRead = static_cast<ULONG>(n);
        return n == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        const ULONGLONG end = position_ + cb;
        if (end > bytes_.max_size()) return STG_E_MEDIUMFULL;
        try {
            if (end > bytes_.size()) bytes_.resize(static_cast<std::size_t>(end));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        if (cb) std::memcpy(bytes_.data() + position_, pv, cb);
        position_ = end;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        ULONGLONG target = 0;
        if (!SeekTarget(move, origin, position_, bytes_.size(), target)) return STG_E_INVALIDFUNCTION;
        position_ = target;
        if (newPosition) newPosition->QuadPart = position_;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (size.QuadPart > bytes_.max_size()) return STG_E_MEDIUMFULL;
        try {
            bytes_.resize(static_cast<std::size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }
    HRESULT Stat(STATSTG* stat, DWORD) override { return Stated(stat, bytes_.size()); }
    const std::string& Bytes() override { return bytes_; }

private:
    std::string bytes_;
    ULONGLONG position_ = 0;
};

class FileStream final : public StreamBase<> {
public:
    FileStream(HANDLE file, bool writable) : file_(file), writable_(writable) {}
    ~FileStream() override { CloseHandle(file_); }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        ULONG done = 0;
        while (done < cb) {
            DWORD n = 0;
            if (!ReadFile(file_, static_cast<char*>(pv) + done, cb - done, &n, nullptr)) {
                if (pcbRead) *pcbRead = done;
                return STG_E_READFAULT;
            }
            if (n == 0) break;
            done += n;
        }
        if (pcbRead) *pcbRead = done;
        return done == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!writable_) return STG_E_ACCESSDENIED;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        DWORD n = 0;
        if (cb != 0 && (!WriteFile(file_, pv, cb, &n, nullptr) || n != cb)) {
            if (pcbWritten) *pcbWritten = n;
            return STG_E_MEDIUMFULL;
        }
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        LARGE_INTEGER zero{}, position{}, size{};
        if (!SetFilePointerEx(file_, zero, &position, FILE_CURRENT) || !GetFileSizeEx(file_, &size))
            return STG_E_INVALIDFUNCTION;
        ULONGLONG target = 0;
        if (!SeekTarget(move, origin, static_cast<ULONGLONG>(position.QuadPart), static_cast<ULONGLONG>(size.QuadPart),
                        target) ||
            target > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max()))
            return STG_E_INVALIDFUNCTION;
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(target);
        if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return STG_E_INVALIDFUNCTION;
        if (newPosition) newPosition->QuadPart = target;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (!writable_) return STG_E_ACCESSDENIED;
        if (size.QuadPart > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) return STG_E_MEDIUMFULL;
        LARGE_INTEGER zero{}, position{}, to{};
        if (!SetFilePointerEx(file_, zero, &position, FILE_CURRENT)) return STG_E_INVALIDFUNCTION;
        to.QuadPart = static_cast<LONGLONG>(size.QuadPart);
        const bool ok = SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
        SetFilePointerEx(file_, position, nullptr, FILE_BEGIN);
        return ok ? S_OK : STG_E_MEDIUMFULL;
    }
    HRESULT Commit(DWORD) override { return !writable_ || FlushFileBuffers(file_) ? S_OK : STG_E_WRITEFAULT; }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file_, &size)) return STG_E_ACCESSDENIED;
        return Stated(stat, static_cast<ULONGLONG>(size.QuadPart));
    }

private:
    HANDLE file_;
    bool writable_;
};

}  // namespace

HRESULT CreateMemoryStream(const void* bytes, std::size_t size, IStream** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (bytes == nullptr && size != 0) return E_INVALIDARG;
    try {
        std::string copy(static_cast<const char*>(bytes ? bytes : ""), size);
        *out = new MemoryStream(std::move(copy));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT MemoryStreamBytes(IStream* stream, std::string& bytes) {
    if (stream == nullptr) return E_POINTER;
    IMemoryStreamBytes* memory = nullptr;
    if (FAILED(stream->QueryInterface(IID_IMemoryStreamBytes, reinterpret_cast<void**>(&memory)))) return E_NOINTERFACE;
    try {
        bytes = memory->Bytes();
    } catch (const std::bad_alloc&) {
        memory->Release();
        return E_OUTOFMEMORY;
    }
    memory->Release();
    return S_OK;
}

HRESULT CreateFileStream(const std::u16string& path, bool writable, IStream** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    HANDLE file = CreateFileW(path.c_str(), writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                              writable ? 0 : FILE_SHARE_READ, nullptr, writable ? CREATE_ALWAYS : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    FileStream* stream = new (std::nothrow) FileStream(file, writable);
    if (stream == nullptr) {
        CloseHandle(file);
        return E_OUTOFMEMORY;
    }
    *out = stream;
    return S_OK;
}

HRESULT ReadWholeStream(ISequentialStream* stream, std::string& bytes, std::size_t limit) {
    if (stream == nullptr) return E_POINTER;
    bytes.clear();
    constexpr ULONG kChunk = 1u << 16;
    try {
        for (;;) {
            const std::size_t at = bytes.size();
            if (at > limit) return E_OUTOFMEMORY;
            bytes.resize(at + kChunk);
            ULONG n = 0;
            const HRESULT hr = stream->Read(bytes.data() + at, kChunk, &n);
            bytes.resize(at + n);
            if (FAILED(hr)) return hr;
            if (n == 0) break;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return bytes.size() > limit ? E_OUTOFMEMORY : S_OK;
}

HRESULT WriteWholeStream(ISequentialStream* stream, const void* bytes, std::size_t size) {
    if (stream == nullptr) return E_POINTER;
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ULONG want = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
        ULONG n = 0;
        const HRESULT hr = stream->Write(at, want, &n);
        if (FAILED(hr)) return hr;
        if (n == 0) return STG_E_MEDIUMFULL;
        at += n;
        size -= n;
    }
    return S_OK;
}

}  // namespace com
