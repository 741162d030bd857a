/*
 * Implements IStream over a memory buffer and over an open file, and builds on streams to store
 * strings, variants and objects in a little-endian binary form. Clones share one buffer or file
 * handle, while each stream keeps its own position. The persisted forms nest: a variant is a type
 * word followed by a string, an object or plain bytes, and an object is its CLSID followed by the
 * data it saves itself. Objects read back pass a list of allowed classes and a depth limit before
 * they load. SaveObject and LoadObject add a byte count to the object form, so that a record's end
 * is known whatever the object reads.
 */
#include "platform/com/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "platform/com/classes.h"
#include "platform/com/error.h"
#include "platform/com/idispatch.h"
#include "platform/com/unknown.h"
#include "platform/win32/bytes.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"

namespace com {

namespace {

// MemoryStreamBytes asks a stream for this interface to find out whether it is a memory stream;
// file streams do not list it.
constexpr IID IID_IMemoryStreamBytes = {0x3E51C0A4, 0x8B7D, 0x4C29, {0x91, 0x6E, 0x2F, 0x0B, 0xD4, 0x57, 0xA3, 0x18}};

// Access to a memory stream's buffer without copying it out through Read.
struct IMemoryStreamBytes : IUnknown {
    static constexpr const IID& iid = IID_IMemoryStreamBytes;
    // The reference points into the stream's own buffer, so it must be used before the stream is
    // released or written to.
    virtual const std::string& Bytes() = 0;
};

// The new position for a seek, or false when it would fall before 0.
bool SeekTarget(LARGE_INTEGER move, DWORD origin, ULONGLONG position, ULONGLONG size, ULONGLONG& target) {
    // A target past the end is accepted. With size 10, STREAM_SEEK_END and a move of -4 give 6, a
    // move of +5 gives 15, and a move of -11 is refused because 10 < 11.
    long long base = 0;
    switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<long long>(position); break;
        case STREAM_SEEK_END: base = static_cast<long long>(size); break;
        default: return false;
    }
    const long long delta = move.QuadPart;
    if (delta < 0 && base < -delta) return false;
    // The limit is tested by subtraction because the sum itself could overflow a signed 64-bit
    // value, which is undefined behaviour.
    if (delta > 0 && base > std::numeric_limits<long long>::max() - delta) return false;
    target = static_cast<ULONGLONG>(base + delta);
    return true;
}

// The methods every stream here answers alike.
template <class... Is>
class StreamBase : public Object<IStream, Is...> {
public:
    // Up to cb bytes from here to the target's position, in pieces.
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
        // Both counts are cleared before any check, so a caller sees 0 even when the call returns
        // early.
        if (pcbRead) pcbRead->QuadPart = 0;
        if (pcbWritten) pcbWritten->QuadPart = 0;
        if (target == nullptr) return STG_E_INVALIDPOINTER;
        constexpr ULONG kPiece = 1u << 16;
        std::string piece(kPiece, '\0');
        ULONGLONG left = cb.QuadPart, read = 0, written = 0;
        HRESULT result = S_OK;
        // Each pass moves at most 65,536 bytes: a cb of 100,000 goes as 65,536 and then 34,464. A
        // cb larger than what remains is fine, since the loop also ends when Read delivers
        // nothing.
        while (left > 0) {
            ULONG n = 0;
            // The minimum is taken in 64 bits before narrowing; casting a large remainder to ULONG
            // first could yield 0 or a wrong length. A short read returns S_FALSE, which is not a
            // failure, so its bytes are still written.
            const HRESULT hr = this->Read(piece.data(), static_cast<ULONG>(std::min<ULONGLONG>(left, kPiece)), &n);
            if (FAILED(hr)) {
                result = hr;
                break;
            }
            read += n;
            if (n == 0) break;
            ULONG w = 0;
            const HRESULT wr = target->Write(piece.data(), n, &w);
            written += w;
            // A target that accepts fewer bytes without reporting an error would otherwise lose
            // data silently, so this counts as a full medium. The read total then exceeds the
            // written total by what was not taken.
            if (FAILED(wr) || w != n) {
                result = FAILED(wr) ? wr : STG_E_MEDIUMFULL;
                break;
            }
            left -= n;
        }
        if (pcbRead) pcbRead->QuadPart = read;
        if (pcbWritten) pcbWritten->QuadPart = written;
        return result;
    }
    // The default suits streams whose writes take effect at once; FileStream overrides it to
    // flush.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }

protected:
    // Resetting the whole structure leaves the name pointer null, so the caller has no name to
    // free whatever flag it passed to Stat.
    static HRESULT Stated(STATSTG* stat, ULONGLONG size) {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = size;
        return S_OK;
    }
};

// The buffer lives as long as the last stream that shares it. A write or SetSize through one clone
// is seen by the others at once, so a position may find itself beyond the end at any time.
class MemoryStream final : public StreamBase<IMemoryStreamBytes> {
public:
    explicit MemoryStream(std::string bytes) : bytes_(std::make_shared<std::string>(std::move(bytes))) {}
    MemoryStream(std::shared_ptr<std::string> bytes, ULONGLONG position)
        : bytes_(std::move(bytes)), position_(position) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        std::string& bytes = *bytes_;
        // A position at or past the end counts as nothing left; without the test the unsigned
        // subtraction would wrap to a huge length.
        const std::size_t left = position_ < bytes.size() ? bytes.size() - static_cast<std::size_t>(position_) : 0;
        const std::size_t n = std::min<std::size_t>(cb, left);
        if (n) std::memcpy(pv, bytes.data() + position_, n);
        position_ += n;
        if (pcbRead) *pcbRead = static_cast<ULONG>(n);
        // S_FALSE marks a short read, including one at the end. Asking for 0 bytes returns S_OK.
        return n == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        std::string& bytes = *bytes_;
        // The write is all or nothing: the new end is checked and the buffer grown before a byte
        // is copied, so a failure leaves content and position as they were.
        const ULONGLONG end = position_ + cb;
        if (end > bytes.max_size()) return STG_E_MEDIUMFULL;
        try {
            // Growing fills any gap with zeros. With 3 bytes held and the position at 5, writing 2
            // bytes gives a size of 7 where bytes 3 and 4 are 0. A write inside the buffer
            // overwrites and keeps the size.
            if (end > bytes.size()) bytes.resize(static_cast<std::size_t>(end));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        if (cb) std::memcpy(bytes.data() + position_, pv, cb);
        position_ = end;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        ULONGLONG target = 0;
        if (!SeekTarget(move, origin, position_, bytes_->size(), target)) return STG_E_INVALIDFUNCTION;
        // The position is set without touching the buffer; only a later Write makes the buffer
        // reach that far.
        position_ = target;
        if (newPosition) newPosition->QuadPart = position_;
        return S_OK;
    }
    // The position stays put even when the buffer shrinks below it. Read then delivers nothing,
    // and Write fills the gap with zeros.
    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (size.QuadPart > bytes_->max_size()) return STG_E_MEDIUMFULL;
        try {
            bytes_->resize(static_cast<std::size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }
    HRESULT Stat(STATSTG* stat, DWORD) override { return Stated(stat, bytes_->size()); }
    // A stream over the same bytes with a position of its own.
    HRESULT Clone(IStream** out) override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = new (std::nothrow) MemoryStream(bytes_, position_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    const std::string& Bytes() override { return *bytes_; }

private:
    std::shared_ptr<std::string> bytes_;
    ULONGLONG position_ = 0;
};

// An open file shared by a stream and its clones.
struct OpenFile {
    // Takes over the handle, which must be valid. It closes when the last stream sharing this
    // object is gone; copying is deleted because two owners would close it twice.
    explicit OpenFile(HANDLE h) : handle(h) {}
    ~OpenFile() { CloseHandle(handle); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    HANDLE handle;
};

// The operating system keeps one file pointer per handle, and clones share the handle. The
// stream's real position is therefore position_, and Read and Write call Place before they
// transfer anything.
class FileStream final : public StreamBase<> {
public:
    FileStream(std::shared_ptr<OpenFile> file, bool writable, ULONGLONG position = 0)
        : file_(std::move(file)), writable_(writable), position_(position) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        if (!Place()) return STG_E_READFAULT;
        ULONG done = 0;
        // ReadFile may deliver less than asked, so the loop goes on until cb bytes have arrived or
        // a read gives 0 bytes, which is the end of the file.
        while (done < cb) {
            DWORD n = 0;
            if (!ReadFile(file_->handle, static_cast<char*>(pv) + done, cb - done, &n, nullptr)) {
                // Bytes that arrived before the error still count: the position and the reported
                // count move past them.
                position_ += done;
                if (pcbRead) *pcbRead = done;
                return STG_E_READFAULT;
            }
            if (n == 0) break;
            done += n;
        }
        position_ += done;
        if (pcbRead) *pcbRead = done;
        return done == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!writable_) return STG_E_ACCESSDENIED;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        if (!Place()) return STG_E_WRITEFAULT;
        DWORD n = 0;
        // A write of 0 bytes skips WriteFile and succeeds. A failed or partial write is reported
        // as a full medium, with the position advanced by the n bytes that did go out.
        if (cb != 0 && (!WriteFile(file_->handle, pv, cb, &n, nullptr) || n != cb)) {
            position_ += n;
            if (pcbWritten) *pcbWritten = n;
            return STG_E_MEDIUMFULL;
        }
        position_ += cb;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        LARGE_INTEGER size{};
        // The size is fetched on each call, since a clone may have grown or cut the file. The
        // system's file pointer is not moved here; Place does that at the next transfer.
        if (!GetFileSizeEx(file_->handle, &size)) return STG_E_INVALIDFUNCTION;
        ULONGLONG target = 0;
        if (!SeekTarget(move, origin, position_, static_cast<ULONGLONG>(size.QuadPart), target) ||
            target > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max()))
            return STG_E_INVALIDFUNCTION;
        position_ = target;
        if (newPosition) newPosition->QuadPart = target;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (!writable_) return STG_E_ACCESSDENIED;
        if (size.QuadPart > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) return STG_E_MEDIUMFULL;
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(size.QuadPart);
        // SetEndOfFile cuts or extends the file at the file pointer, so the pointer has to be
        // moved first. That disturbs no stream on this handle, because position_ is unchanged and
        // Place sets the pointer again before a transfer.
        const bool ok = SetFilePointerEx(file_->handle, to, nullptr, FILE_BEGIN) && SetEndOfFile(file_->handle);
        return ok ? S_OK : STG_E_MEDIUMFULL;
    }
    // FlushFileBuffers needs a handle opened for writing, so a read-only stream reports success
    // without calling it.
    HRESULT Commit(DWORD) override { return !writable_ || FlushFileBuffers(file_->handle) ? S_OK : STG_E_WRITEFAULT; }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file_->handle, &size)) return STG_E_ACCESSDENIED;
        return Stated(stat, static_cast<ULONGLONG>(size.QuadPart));
    }
    // A stream on the same open file with a position of its own.
    HRESULT Clone(IStream** out) override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = new (std::nothrow) FileStream(file_, writable_, position_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    // Puts the file's pointer at this stream's position.
    bool Place() {
        // SetFilePointerEx takes a signed offset; a larger position would turn negative in the
        // cast.
        if (position_ > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) return false;
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(position_);
        return SetFilePointerEx(file_->handle, to, nullptr, FILE_BEGIN);
    }

    std::shared_ptr<OpenFile> file_;
    bool writable_;
    ULONGLONG position_;
};

}  // namespace

// The stream works on its own copy, so the caller's buffer may be changed or freed afterwards. A
// null pointer is accepted with size 0 and gives an empty stream at position 0.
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

// Copies the whole buffer whatever the stream's position is, and does not move it. A stream of
// another kind gives E_NOINTERFACE.
HRESULT MemoryStreamBytes(IStream* stream, std::string& bytes) {
    if (stream == nullptr) return E_POINTER;
    IMemoryStreamBytes* memory = nullptr;
    if (FAILED(stream->QueryInterface(IID_IMemoryStreamBytes, reinterpret_cast<void**>(&memory)))) return E_NOINTERFACE;
    try {
        // The copy is made while the reference from QueryInterface is still held, and both ways
        // out release it exactly once.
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
    // Writing creates the file or empties an existing one and shares it with no other open.
    // Reading needs an existing file and lets others open it for reading.
    HANDLE file = CreateFileW(path.c_str(), writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                              writable ? 0 : FILE_SHARE_READ, nullptr, writable ? CREATE_ALWAYS : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    try {
        *out = new FileStream(std::make_shared<OpenFile>(file), writable);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;  // the handle went with the OpenFile
    }
    return S_OK;
}

// Reads from the current position to the end. Content of exactly limit bytes is accepted; on
// failure, bytes may hold part of the content.
HRESULT ReadWholeStream(ISequentialStream* stream, std::string& bytes, std::size_t limit) {
    if (stream == nullptr) return E_POINTER;
    bytes.clear();
    constexpr ULONG kChunk = 1u << 16;
    try {
        for (;;) {
            const std::size_t at = bytes.size();
            // The limit is tested between chunks, so the buffer can pass it by up to one chunk.
            // With a limit of 100,000 and a longer stream that fills its chunks, two of them make
            // 131,072 bytes and the third pass refuses.
            if (at > limit) return E_OUTOFMEMORY;
            bytes.resize(at + kChunk);
            ULONG n = 0;
            const HRESULT hr = stream->Read(bytes.data() + at, kChunk, &n);
            // The buffer is cut back to what arrived before the result is looked at, so the unused
            // part of a chunk is not taken for data.
            bytes.resize(at + n);
            if (FAILED(hr)) return hr;
            // Only an empty read ends the loop. A short one does not, because a sequential stream
            // may deliver less than asked before its end.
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
        // The cap of 1 GiB per call keeps the length within a ULONG where size_t is wider.
        const ULONG want = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
        ULONG n = 0;
        const HRESULT hr = stream->Write(at, want, &n);
        if (FAILED(hr)) return hr;
        // A stream that reports success but takes nothing would keep this loop running forever.
        if (n == 0) return STG_E_MEDIUMFULL;
        at += n;
        size -= n;
    }
    return S_OK;
}

}  // namespace com

// ---- Persisted forms

namespace com {

namespace {

constexpr VARTYPE kDispatch = 9;  // VT_DISPATCH
constexpr int kMaxObjectDepth = 32;  // objects read inside objects being read (the message says 32)
constexpr ULONG kPiece = 1u << 16;

// Reads exactly n bytes: STG_E_READFAULT when the stream delivers fewer.
HRESULT ReadExactly(IStream* stream, void* to, ULONG n) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(to, n, &got);
    if (FAILED(hr)) return hr;
    // A short read comes back as S_FALSE, which FAILED does not catch, so the count decides.
    return got == n ? S_OK : STG_E_READFAULT;
}

// The bytes from the stream's position to its end; false when the stream
// cannot tell.
bool BytesLeft(IStream* stream, ULONGLONG& left) {
    ULARGE_INTEGER at{};
    STATSTG stat{};
    // Seeking by 0 from the current position reports it without moving. STATFLAG_NONAME asks for
    // no name, so there is none to free.
    if (FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME)))
        return false;
    left = stat.cbSize.QuadPart > at.QuadPart ? stat.cbSize.QuadPart - at.QuadPart : 0;
    return true;
}

// Reads a counted block of `bytes` bytes into out: refused before any
// allocation when the stream says it has fewer left; read piece by piece
// otherwise, so what is allocated never runs ahead of what arrived.
HRESULT ReadCounted(IStream* stream, ULONGLONG bytes, std::string& out) {
    out.clear();
    ULONGLONG left = 0;
    // When the stream cannot tell its size, the check is skipped and a count that is too large
    // fails at the first short piece instead.
    if (BytesLeft(stream, left) && bytes > left) return STG_E_READFAULT;
    try {
        while (out.size() < bytes) {
            const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(bytes - out.size(), kPiece));
            const std::size_t at = out.size();
            out.resize(at + n);
            const HRESULT hr = ReadExactly(stream, out.data() + at, n);
            if (FAILED(hr)) return hr;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The number of value bytes stored after the type word. 0 is a real answer for VT_EMPTY and
// VT_NULL, so SIZE_MAX marks types that have no fixed form here. No size exceeds 8, which
// ReadVariantFromStream relies on for its buffer.
std::size_t FixedSize(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL: return 0;
        case VT_I1:
        case VT_UI1: return 1;
        case VT_I2:
        case VT_BOOL:
        case VT_UI2: return 2;
        case VT_I4:
        case VT_R4:
        case VT_ERROR:
        case VT_UI4:
        case VT_INT:
        case VT_UINT: return 4;
        case VT_R8:
        case VT_CY:
        case VT_DATE: return 8;
        default: return SIZE_MAX;
    }
}

// The two stream persistence interfaces share their slots; this calls
// whichever the object has.
class Persistence {
public:
    // IPersistStreamInit is asked for only when IPersistStream is not there. The pointer obtained
    // holds a reference that the destructor gives back.
    explicit Persistence(IUnknown* object) {
        if (FAILED(object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&stream_))) || !stream_)
            if (FAILED(object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&init_))))
                init_ = nullptr;
    }
    ~Persistence() {
        if (stream_) stream_->Release();
        if (init_) init_->Release();
    }
    Persistence(const Persistence&) = delete;
    Persistence& operator=(const Persistence&) = delete;

    // Must be tested before the calls below: with neither interface present they would go through
    // a null init_.
    explicit operator bool() const { return stream_ || init_; }
    HRESULT GetClassID(CLSID* c) { return stream_ ? stream_->GetClassID(c) : init_->GetClassID(c); }
    HRESULT Load(IStream* s) { return stream_ ? stream_->Load(s) : init_->Load(s); }
    HRESULT Save(IStream* s, BOOL clear) { return stream_ ? stream_->Save(s, clear) : init_->Save(s, clear); }
    HRESULT GetSizeMax(ULARGE_INTEGER* n) { return stream_ ? stream_->GetSizeMax(n) : init_->GetSizeMax(n); }

private:
    IPersistStream* stream_ = nullptr;
    IPersistStreamInit* init_ = nullptr;
};

// GUIDs in their binary layout (32-bit, 16-bit, 16-bit, 8 bytes), through
// the platform's byte coding.
void PutGuid(win32::ByteWriter& w, const GUID& g) {
    w.U32(g.Data1);
    w.U16(g.Data2);
    w.U16(g.Data3);
    w.Bytes(g.Data4, 8);
}

GUID GetGuid(win32::ByteReader& r) {
    GUID g{};
    g.Data1 = r.U32();
    g.Data2 = r.U16();
    g.Data3 = r.U16();
    // Bytes can yield null, and then Data4 keeps its zeros.
    if (const std::uint8_t* d = r.Bytes(8)) std::memcpy(g.Data4, d, 8);
    return g;
}

// Writes what w holds.
HRESULT Put(IStream* stream, const win32::ByteWriter& w) {
    return WriteWholeStream(stream, w.Data().data(), w.Size());
}

}  // namespace

HRESULT StringPersistSize(BSTR text, ULARGE_INTEGER* size) {
    if (size == nullptr) return E_POINTER;
    // The 4-byte count, 2 bytes per unit and a closing 0 unit: three units take 4 + 6 + 2 = 12
    // bytes. For an empty string this is an upper bound, as WriteStringToStream then stores the
    // count alone.
    size->QuadPart = 2ull * SysStringLen(text) + 6;
    return S_OK;
}

HRESULT VariantPersistSize(const VARIANT* value, ULARGE_INTEGER* size) {
    if (value == nullptr || size == nullptr) return E_POINTER;
    size->QuadPart = 0;
    ULARGE_INTEGER part{};
    HRESULT hr = S_OK;
    if (value->vt == VT_BSTR) {
        hr = StringPersistSize(value->bstrVal, &part);
    } else if (value->vt == VT_UNKNOWN || value->vt == kDispatch) {
        hr = ObjectPersistSize(value->punkVal, &part);
    } else {
        const std::size_t n = FixedSize(value->vt);
        if (n == SIZE_MAX) return E_FAIL;
        part.QuadPart = n;
    }
    if (FAILED(hr)) return hr;
    // The 2 bytes are the type word in front of the value: a VT_I4 takes 6, a VT_EMPTY 2.
    size->QuadPart = 2 + part.QuadPart;
    return S_OK;
}

HRESULT ObjectPersistSize(IUnknown* object, ULARGE_INTEGER* size) {
    if (size == nullptr) return E_POINTER;
    size->QuadPart = 16;
    // A null object is stored as an all-zero CLSID with no data, hence 16 bytes.
    if (object == nullptr) return S_OK;
    Persistence p(object);
    if (!p) return E_FAIL;
    ULARGE_INTEGER own{};
    const HRESULT hr = p.GetSizeMax(&own);
    if (FAILED(hr)) return hr;
    size->QuadPart = 16 + (own.QuadPart & 0xFFFFFFFFull);
    return S_OK;
}

HRESULT WriteStringToStream(IStream* stream, BSTR text) {
    if (stream == nullptr) return E_POINTER;
    const UINT n = SysStringLen(text);
    win32::ByteWriter w;
    w.U32(n);
    HRESULT hr = Put(stream, w);
    // Null and empty strings both end here with a count of 0, so ReadStringFromStream returns a
    // null BSTR for either.
    if (FAILED(hr) || n == 0) return hr;
    win32::ByteWriter units;
    units.Text(std::u16string_view(text, n));  // the units and a 0 unit
    return Put(stream, units);
}

HRESULT ReadStringFromStream(IStream* stream, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (stream == nullptr) return E_POINTER;
    std::uint8_t count[4];
    HRESULT hr = ReadExactly(stream, count, 4);
    if (FAILED(hr)) return hr;
    const std::uint32_t n = win32::ByteReader(count, 4).U32();
    if (n == 0) return S_OK;
    std::string bytes;
    // The count comes from the stream, so the size is worked out in 64 bits: a count of 0x80000000
    // gives 0x100000002 bytes, where 32 bits would wrap to 2. The extra 2 bytes are the closing 0
    // unit, read to step past it but not copied.
    hr = ReadCounted(stream, 2ull * n + 2, bytes);
    if (FAILED(hr)) return hr;
    // Given no source text, SysAllocStringLen allocates n units and adds the terminator itself;
    // the loop fills in the rest. The caller frees the result.
    BSTR text = SysAllocStringLen(nullptr, n);
    if (text == nullptr) return E_OUTOFMEMORY;
    win32::ByteReader r(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    for (std::uint32_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(r.U16());
    *out = text;
    return S_OK;
}

HRESULT WriteVariantToStream(IStream* stream, const VARIANT* value) {
    if (stream == nullptr || value == nullptr) return E_POINTER;
    const VARTYPE vt = value->vt;
    win32::ByteWriter w;
    w.U16(vt);
    HRESULT hr = Put(stream, w);
    if (FAILED(hr)) return hr;
    if (vt == VT_BSTR) return WriteStringToStream(stream, value->bstrVal);
    if (vt == VT_UNKNOWN || vt == kDispatch) return WriteObjectToStream(stream, FALSE, value->punkVal);
    const std::size_t n = FixedSize(vt);
    if (n == SIZE_MAX) return E_FAIL;
    // The value field's low n bytes, least significant first.
    const std::uint64_t raw = static_cast<std::uint64_t>(value->llVal);
    win32::ByteWriter v;
    // Shifting fixes the byte order in the stream: a VT_I2 holding 0x1234 is stored as 34 12.
    for (std::size_t i = 0; i < n; ++i) v.U8(static_cast<std::uint8_t>(raw >> (8 * i)));
    return n ? Put(stream, v) : S_OK;
}

HRESULT ReadVariantFromStream(IStream* stream, VARIANT* out, const AllowedClasses& allowed,
                              const std::u16string& source) {
    if (out == nullptr || stream == nullptr) return E_POINTER;
    // Frees what the variant held, so the caller must pass an initialised one. The type is set
    // again only after the value has been read, so a failure leaves it empty.
    HRESULT hr = VariantClear(out);
    if (FAILED(hr)) return hr;
    std::uint8_t type[2];
    hr = ReadExactly(stream, type, 2);
    if (FAILED(hr)) return hr;
    const VARTYPE vt = win32::ByteReader(type, 2).U16();
    if (vt == VT_BSTR) {
        BSTR text = nullptr;
        hr = ReadStringFromStream(stream, &text);
        if (FAILED(hr)) return hr;
        out->vt = VT_BSTR;
        out->bstrVal = text;
        return S_OK;
    }
    if (vt == VT_UNKNOWN || vt == kDispatch) {
        IUnknown* object = nullptr;
        // The interface asked for matches the type word. IDispatch derives from IUnknown, so one
        // pointer serves both types; it is null when a null object was stored.
        hr = ReadObjectFromStream(stream, vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, reinterpret_cast<void**>(&object),
                                  allowed, source);
        if (FAILED(hr)) return hr;
        out->vt = vt;
        out->punkVal = object;
        return S_OK;
    }
    const std::size_t n = FixedSize(vt);
    if (n == SIZE_MAX) return E_FAIL;
    std::uint8_t bytes[8] = {};
    if (n) {
        hr = ReadExactly(stream, bytes, static_cast<ULONG>(n));
        if (FAILED(hr)) return hr;
    }
    std::uint64_t raw = 0;
    // Bytes above the stored size stay 0. A VT_I2 of -2 arrives as FE FF, raw becomes 0xFFFE, and
    // the 16-bit member reads -2 again.
    for (std::size_t i = 0; i < n; ++i) raw |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    out->vt = vt;
    out->llVal = static_cast<LONGLONG>(raw);  // the value field's low bytes (little-endian)
    return S_OK;
}

HRESULT WriteObjectToStream(IStream* stream, BOOL clearDirty, IUnknown* object) {
    if (stream == nullptr) return E_POINTER;
    win32::ByteWriter w;
    if (object == nullptr) {
        PutGuid(w, GUID{});
        return Put(stream, w);
    }
    Persistence p(object);
    if (!p) return E_FAIL;
    CLSID clsid{};
    HRESULT hr = p.GetClassID(&clsid);
    if (FAILED(hr)) return hr;
    // The CLSID goes first because the reader must create the object before it can load it. The
    // data follows with no length, so the object's own Load decides where it ends.
    PutGuid(w, clsid);
    hr = Put(stream, w);
    if (FAILED(hr)) return hr;
    return p.Save(stream, clearDirty);
}

HRESULT CreateObjectFromStream(IStream* stream, REFIID riid, void** out, const AllowedClasses& allowed,
                               const std::u16string& source) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (stream == nullptr) return E_POINTER;
    std::uint8_t id[16];
    HRESULT hr = ReadExactly(stream, id, 16);
    if (FAILED(hr)) return hr;
    win32::ByteReader r(id, 16);
    const CLSID clsid = GetGuid(r);
    // An all-zero CLSID is a stored null object: success with a null result, which callers have to
    // tell apart from a created object.
    if (clsid == GUID{}) return S_OK;
    // The list is checked before CoCreateInstance, so a class outside it is not even created. An
    // empty list refuses every object except null.
    if (std::find(allowed.begin(), allowed.end(), clsid) == allowed.end())
        return ReportError(REGDB_E_CLASSNOTREG, IID_IPersistStream, source,
                           u"The class " + GuidText(clsid) + u" named in " + source + u" is not one that may be read here");
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, riid, out);
}

// Expects the stream just past the CLSID, at the object's own data. The object stays the caller's,
// on failure too.
HRESULT LoadObjectFromStream(IUnknown* object, IStream* stream) {
    if (object == nullptr) return E_INVALIDARG;
    if (stream == nullptr) return E_POINTER;
    Persistence p(object);
    if (!p) return E_FAIL;
    return p.Load(stream);
}

HRESULT ReadObjectFromStream(IStream* stream, REFIID riid, void** out, const AllowedClasses& allowed,
                             const std::u16string& source) {
    if (out == nullptr) return E_POINTER;
    // An object's data may hold further objects; a stream must not choose
    // how deep the reader's stack goes.
    thread_local int depth = 0;
    // The count is kept per thread and covers objects whose Load comes back here, through
    // LoadObject as well. With 32 loads under way, a further object is refused before its CLSID is
    // read.
    if (depth >= kMaxObjectDepth) {
        *out = nullptr;
        return ReportError(STG_E_READFAULT, IID_IPersistStream, source,
                           u"Objects in " + source + u" are nested more than 32 deep");
    }
    HRESULT hr = CreateObjectFromStream(stream, riid, out, allowed, source);
    // A null object has no data after its CLSID, so there is nothing to load.
    if (FAILED(hr) || *out == nullptr) return hr;
    IUnknown* object = static_cast<IUnknown*>(*out);
    ++depth;
    hr = LoadObjectFromStream(object, stream);
    --depth;
    if (FAILED(hr)) {
        // An object that failed to load may be half filled, so it is released rather than handed
        // out.
        object->Release();
        *out = nullptr;
    }
    return hr;
}

namespace {

// On failure at is 0, since p starts cleared, unless the stream filled it in.
HRESULT Position(IStream* stream, ULONGLONG& at) {
    ULARGE_INTEGER p{};
    const HRESULT hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &p);
    at = p.QuadPart;
    return hr;
}

HRESULT SeekTo(IStream* stream, ULONGLONG at) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(at);
    return stream->Seek(to, STREAM_SEEK_SET, nullptr);
}

}  // namespace

// Writes a record of CLSID, 4-byte count and data. The stream must be able to seek, because the
// count is filled in after the object has saved; the record may start at any position.
HRESULT SaveObject(IStream* stream, IUnknown* object, BOOL clearDirty) {
    if (stream == nullptr) return E_POINTER;
    win32::ByteWriter head;
    if (object == nullptr) {
        PutGuid(head, GUID{});
        // A null object is 20 zero bytes, which LoadObject recognises by the CLSID and a count of
        // 0.
        head.U32(0);
        return Put(stream, head);
    }
    Persistence p(object);
    if (!p) return E_FAIL;
    CLSID clsid{};
    HRESULT hr = p.GetClassID(&clsid);
    if (FAILED(hr)) return hr;
    ULONGLONG start = 0, end = 0;
    if (FAILED(hr = Position(stream, start))) return hr;
    PutGuid(head, clsid);
    head.U32(0);  // the count, written once the data's size is known
    if (FAILED(hr = Put(stream, head))) return hr;
    if (FAILED(hr = p.Save(stream, clearDirty))) return hr;
    if (FAILED(hr = Position(stream, end))) return hr;
    // The header takes 16 + 4 = 20 bytes. For a record that starts at 100 and ends at 170, n is 50
    // and goes to offset 116. The object must leave the stream at the end of its data for this to
    // hold.
    const ULONGLONG n = end - start - 20;
    if (n > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
    win32::ByteWriter count;
    count.U32(static_cast<std::uint32_t>(n));
    if (FAILED(hr = SeekTo(stream, start + 16)) || FAILED(hr = Put(stream, count))) return hr;
    // Goes back behind the data, so that whatever is written next follows the record instead of
    // overwriting it.
    return SeekTo(stream, end);
}

HRESULT LoadObject(IStream* stream, REFIID riid, void** out, const AllowedClasses& allowed,
                   const std::u16string& source) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (stream == nullptr) return E_POINTER;
    std::uint8_t head[20];
    HRESULT hr = ReadExactly(stream, head, 20);
    if (FAILED(hr)) return hr;
    win32::ByteReader r(head, 20);
    const CLSID clsid = GetGuid(r);
    const std::uint32_t n = r.U32();
    ULONGLONG left = 0;
    // Refuses a count larger than the rest of the stream before anything is created or copied.
    if (BytesLeft(stream, left) && n > left) return STG_E_READFAULT;
    // A null object has no data, so a count other than 0 means a damaged record.
    if (clsid == GUID{}) return n == 0 ? S_OK : STG_E_READFAULT;
    // The object reads its data from a copy of the record's N bytes (behind
    // the CLSID, as the object form has it): it cannot read past them, and
    // the stream is left after the record whatever it reads.
    std::string record(reinterpret_cast<const char*>(head), 16);
    std::string data;
    if (FAILED(hr = ReadCounted(stream, n, data))) return hr;
    record += data;
    IStream* view = nullptr;
    if (FAILED(hr = CreateMemoryStream(record.data(), record.size(), &view))) return hr;
    // Reads the CLSID again from the start of the copy, which brings in the class list and the
    // depth limit.
    hr = ReadObjectFromStream(view, riid, out, allowed, source);
    if (SUCCEEDED(hr)) {
        ULONGLONG used = 0;
        Position(view, used);
        // A memory stream can be moved or written past its original end, so the final position
        // shows whether the object went beyond its record. Such an object is released and refused,
        // while one that reads less than its record is accepted.
        if (used > record.size()) {
            static_cast<IUnknown*>(*out)->Release();
            *out = nullptr;
            hr = STG_E_READFAULT;
        }
    }
    // Drops this function's reference on every path once the view exists; an object that kept its
    // own keeps the copy alive.
    view->Release();
    return hr;
}

}  // namespace com
