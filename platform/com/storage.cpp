/*
 * Keeps a compound file as a tree of nodes in memory and serves it through IStorage and IStream
 * objects. Opening parses the file into the tree, changes go to the tree alone, and a commit, or
 * the release of a direct-mode root, writes the whole tree anew through a Medium that stands for a
 * file or a memory image. The objects of one root share a RootState, and a child holds a reference
 * on its parent, so the root goes last. Elements removed or reverted while open are detached:
 * their objects live on but answer STG_E_REVERTED.
 */
#include "platform/com/storage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/com/detail/storage_format.h"
#include "platform/com/error.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace com {

namespace {

using detail::Node;
using detail::SharedImage;
using detail::SharedSource;

// Asked of an arbitrary IStorage to learn whether it was made here; StorageMemoryBytes and
// ListStorage turn a refusal into E_NOINTERFACE.
constexpr IID IID_IStorageTree = {0x6B0E83D2, 0x41F7, 0x4C5A, {0x9D, 0x21, 0x5E, 0x8A, 0x73, 0x0C, 0x14, 0xB6}};
// The share modes are numbers held in these three bits, not separate flags, so a mode is masked
// first and then compared as a whole.
constexpr DWORD kShareMask = 0x70;
// Likewise a number: read is 0, write 1 and read-write 2. The remaining value 3 is no access mode,
// and both mode checks refuse it.
constexpr DWORD kAccessMask = 0x3;
// The largest stream that StorageStream::Read pulls into memory whole at a partial read.
constexpr std::size_t kReadWhole = 64 * 1024;

HRESULT Fail(HRESULT hr, const std::u16string& what) { return ReportError(hr, IID_IStorage, u"Storage", what); }

// ---- Where a root's compound file lives -------------------------------------------

class Medium {
public:
    virtual ~Medium() = default;
    // Replaces the stored file with the tree's compound file, whole or not
    // at all; failures reported naming the file. When written is given, the
    // new file as a source to read back.
    virtual HRESULT Save(const Node& root, SharedSource* written) = 0;
    // Null unless the medium keeps its file in memory; StorageMemoryBytes relies on that to refuse
    // a storage that lives in a file.
    virtual const detail::FileImage* MemoryBytes() const { return nullptr; }
};

// The caller's fallback says whether it was reading or writing, which an unlisted code alone does
// not tell.
HRESULT FromWin32(DWORD code, HRESULT otherwise) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND: return STG_E_FILENOTFOUND;
        case ERROR_PATH_NOT_FOUND: return STG_E_PATHNOTFOUND;
        case ERROR_ACCESS_DENIED: return STG_E_ACCESSDENIED;
        case ERROR_SHARING_VIOLATION: return STG_E_SHAREVIOLATION;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return STG_E_MEDIUMFULL;
        case ERROR_WRITE_PROTECT: return STG_E_DISKISWRITEPROTECTED;
        default: return otherwise;
    }
}

// Never empty, so the result can be used as a folder as it stands: a.stg gives ".", /a.stg gives
// "/" and dir/a.stg gives "dir".
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    if (slash == std::u16string::npos) return u".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// A compound file read where it lies, kept open while anything refers to
// it. Writers are let in: a commit moves a new file over the path and leaves
// this one as it was read.
class FileSource final : public detail::ByteSource {
public:
    // Owns the handle from here on. If the allocation for this object fails, the constructor has
    // not run and the caller must still close the handle.
    FileSource(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}
    ~FileSource() override { CloseHandle(file_); }
    std::uint64_t Size() const override { return size_; }
    // Each read carries its own offset instead of relying on the file pointer, so readers sharing
    // this source need not agree on a position. Either the full size is read or the call fails.
    HRESULT ReadAt(std::uint64_t offset, std::size_t size, void* out) const override {
        auto* to = static_cast<char*>(out);
        while (size > 0) {
            OVERLAPPED at{};
            // The 64-bit offset travels in two halves: 0x100000010 becomes Offset 0x10 and
            // OffsetHigh 1.
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            // ReadFile counts in a DWORD, so a larger request goes in turns of at most 1 GiB.
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            DWORD n = 0;
            if (!ReadFile(file_, to, want, &n, &at)) return FromWin32(GetLastError(), STG_E_READFAULT);
            if (n == 0) return STG_E_READFAULT;  // shorter than when it was opened
            to += n;
            offset += n;
            size -= n;
        }
        return S_OK;
    }

private:
    HANDLE file_;
    std::uint64_t size_;
};

// A new file written in order: small pieces gathered, large ones (from
// 64 KiB) written as they are.
class FileSink final : public detail::ByteSink {
public:
    // Borrows the handle; FileMedium::Save closes it or passes it to a FileSource. The sink must
    // be flushed after the writer is done, or the last gathered bytes never reach the file.
    explicit FileSink(HANDLE file) : file_(file) {}
    HRESULT Begin(std::uint64_t size) override {
        size_ = size;
        try {
            // Room for the whole file when it is small, else for 1 MiB. Put never lets the buffer
            // grow past this capacity, so the one allocation and its failure are dealt with here.
            buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, kGather)));
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        return S_OK;
    }
    HRESULT Put(const void* bytes, std::size_t size) override {
        const auto* p = static_cast<const char*>(bytes);
        HRESULT hr = S_OK;
        // Gathered bytes must go out before a piece that bypasses the buffer or does not fit, or
        // the file's order would break. With a capacity of 1,048,576 and 1,000,000 bytes waiting,
        // a piece of 60,000 would make 1,060,000: the buffer is written first and the piece then
        // starts it afresh.
        if ((size >= kDirect || buffer_.size() + size > buffer_.capacity()) && FAILED(hr = Flush())) return hr;
        // The second test catches pieces below 64 KiB that are still larger than the buffer of a
        // small file.
        if (size >= kDirect || size > buffer_.capacity()) return Raw(p, size);
        buffer_.insert(buffer_.end(), p, p + size);
        return S_OK;
    }
    HRESULT Flush() {
        const HRESULT hr = buffer_.empty() ? S_OK : Raw(buffer_.data(), buffer_.size());
        // Cleared after a failure as well. The capacity stays, which Put depends on.
        buffer_.clear();
        return hr;
    }
    // The size announced to Begin, not a count of bytes written; it becomes the size of the
    // FileSource that reads the file back.
    std::uint64_t Size() const { return size_; }
    // The failure was the file's, not the writer's.
    bool Failed() const { return failed_; }

private:
    static constexpr std::size_t kGather = 1u << 20;
    static constexpr std::size_t kDirect = 64u << 10;

    HRESULT Raw(const char* bytes, std::size_t size) {
        for (std::size_t at = 0; at < size;) {
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - at, 1u << 30));
            DWORD n = 0;
            // A short write counts as a failure. The flag lets Save tell trouble with the file
            // from trouble in the writer, which decides the message reported.
            if (!WriteFile(file_, bytes + at, want, &n, nullptr) || n != want) {
                failed_ = true;
                return FromWin32(GetLastError(), STG_E_WRITEFAULT);
            }
            at += n;
        }
        return S_OK;
    }

    HANDLE file_;
    std::uint64_t size_ = 0;
    std::vector<char> buffer_;
    bool failed_ = false;
};

HRESULT WriterFailure(HRESULT hr, const std::u16string& name) {
    return Fail(hr, name + (hr == STG_E_DOCFILETOOLARGE ? u": the storage is too large for a compound file"
                            : hr == STG_E_INSUFFICIENTMEMORY ? u": out of memory"
                                                             : u": the compound file cannot be written"));
}

class FileMedium final : public Medium {
public:
    FileMedium(std::u16string path, bool deleteOnRelease) : path_(std::move(path)), delete_(deleteOnRelease) {}
    ~FileMedium() override {
        // Runs when the RootState goes, that is, after the last storage and stream of the root
        // have been released.
        if (delete_) DeleteFileW(path_.c_str());
    }

    // A new file in the target's folder, written and flushed, moved over the
    // target once whole. Kept open to read back, it stays as written when
    // a later commit moves another over it.
    HRESULT Save(const Node& root, SharedSource* written) override {
        // The temporary file lies beside its target because MoveFileExW, called below without
        // leave to copy, can only rename within one volume.
        std::u16string temp;
        if (!win32::TempFileName(FolderOf(path_), u"stg", 0, temp))
            return Fail(FromWin32(GetLastError(), STG_E_WRITEFAULT), path_ + u": no new file can be made in its folder");
        // Read access is asked for only when the handle will live on as a source. Sharing deletion
        // lets the file be moved to its final name while that handle is still open.
        HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE | (written ? GENERIC_READ : 0),
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        HRESULT hr = S_OK;
        bool writer = false;  // the failure is the writer's
        if (file == INVALID_HANDLE_VALUE) {
            hr = FromWin32(GetLastError(), STG_E_WRITEFAULT);
        } else {
            FileSink sink(file);
            hr = detail::WriteCompoundFile(root, sink);
            // The writer may leave bytes in the sink's buffer. They go to the file first, and
            // FlushFileBuffers then sends the file to disk; both come before the move, so the
            // target is never replaced by a file not yet written out.
            if (SUCCEEDED(hr)) hr = sink.Flush();
            // Must be settled before the later steps, whose failures belong to the file or to
            // memory and get the other message.
            writer = FAILED(hr) && !sink.Failed();
            if (SUCCEEDED(hr) && !FlushFileBuffers(file)) hr = FromWin32(GetLastError(), STG_E_WRITEFAULT);
            // Once the source exists it owns the handle, and clearing the local one prevents a
            // second close. If making it fails, the handle is still closed below.
            if (SUCCEEDED(hr) && written) {
                try {
                    *written = std::make_shared<FileSource>(file, sink.Size());
                    file = INVALID_HANDLE_VALUE;  // the source closes it
                } catch (const std::bad_alloc&) {
                    hr = STG_E_INSUFFICIENTMEMORY;
                }
            }
            // A failed close is taken as a failed write, but does not hide an earlier error.
            if (file != INVALID_HANDLE_VALUE && !CloseHandle(file) && SUCCEEDED(hr)) hr = STG_E_WRITEFAULT;
        }
        // The point of commitment: until this succeeds the target has not been touched.
        if (SUCCEEDED(hr) && !MoveFileExW(temp.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING))
            hr = FromWin32(GetLastError(), STG_E_WRITEFAULT);
        if (FAILED(hr)) {
            // Resetting the source closes its handle on the temporary file before that file is
            // deleted.
            if (written) written->reset();
            DeleteFileW(temp.c_str());
            if (writer) return WriterFailure(hr, path_);
            return Fail(hr, path_ + u": the compound file cannot be written; the file is left as it was");
        }
        return S_OK;
    }

private:
    std::u16string path_;
    bool delete_;
};

class MemoryMedium final : public Medium {
public:
    HRESULT Save(const Node& root, SharedSource* written) override {
        // Built in a local image, and image_ is replaced only at the end, so a failure leaves the
        // earlier bytes as they were. The source given back shares the new image instead of
        // copying it.
        SharedImage image;
        if (const HRESULT hr = detail::WriteCompoundFile(root, image); FAILED(hr)) return WriterFailure(hr, u"(memory)");
        try {
            if (written) *written = detail::SourceOf(image);
        } catch (const std::bad_alloc&) {
            return WriterFailure(STG_E_INSUFFICIENTMEMORY, u"(memory)");
        }
        image_ = std::move(image);
        return S_OK;
    }
    // A copy read in, kept as it is.
    void Keep(SharedImage image) { image_ = std::move(image); }
    // The pointer holds only until the next Save or Keep replaces the image; callers copy the
    // bytes out at once.
    const detail::FileImage* MemoryBytes() const override { return image_.get(); }

private:
    SharedImage image_;
};

// What every object of one root shares.
struct RootState {
    // Declared first and so destroyed last: the tree and base give up their sources before a
    // FileMedium may delete its file.
    std::unique_ptr<Medium> medium;
    std::u16string name;  // for messages
    bool transacted = false;
    // Set by changes to the tree and cleared by the root's Commit and Revert. A direct root with
    // no change pending writes nothing on Commit or release.
    bool dirty = false;
    // Revert puts another tree here, so a root storage has to fetch its node from the state each
    // time instead of keeping it.
    std::shared_ptr<Node> tree;
    // Transacted: the compound file as last committed (or read), which
    // Revert reads back.
    SharedSource base;
};

std::shared_ptr<Node> NewRoot() {
    auto root = std::make_shared<Node>();
    root->storage = true;
    return root;
}

// Element names are single names, not paths, so separators are refused along with the colon and
// exclamation mark. The limit counts UTF-16 units, not characters.
HRESULT CheckName(const OLECHAR* name) {
    if (name == nullptr) return STG_E_INVALIDPOINTER;
    const std::u16string_view n(name);
    if (n.empty() || n.size() > detail::kMaxNameUnits) return STG_E_INVALIDNAME;
    if (n.find_first_of(u"/\\:!") != std::u16string_view::npos) return STG_E_INVALIDNAME;
    return S_OK;
}

bool Writable(DWORD mode) { return (mode & kAccessMask) == STGM_WRITE || (mode & kAccessMask) == STGM_READWRITE; }

// The modes an element inside a storage may be opened with.
HRESULT CheckElementMode(DWORD mode, bool stream) {
    // All three bits of checks here are refusals; a mode that passes can be stored and later
    // tested with Writable alone.
    if ((mode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
    // Exclusive is the only sharing offered, which matches the opens count: Open refuses an
    // element that is already open.
    if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
    if (mode & (STGM_DELETEONRELEASE | STGM_CONVERT | STGM_PRIORITY)) return STG_E_INVALIDFLAG;
    if (stream && (mode & STGM_TRANSACTED)) return STG_E_INVALIDFLAG;
    return S_OK;
}

// Access to the tree behind a storage made here.
struct IStorageTree : IUnknown {
    // Reached through QueryInterface, so the two helper functions at the end of the namespace can
    // take any IStorage and still get at the state behind it.
    static constexpr const IID& iid = IID_IStorageTree;
    virtual RootState& State() = 0;
    virtual Node* Here() = 0;  // null when reverted
};

class StorageStream;

// A storage over one node. The root has neither parent nor node of its own and works on the
// state's tree; a child shares ownership of its node, so the node outlives its removal from the
// tree for as long as the child is open.
class Storage final : public Object<IStorage, IStorageTree> {
public:
    // parent: null for the root (whose node is the state's tree).
    Storage(std::shared_ptr<RootState> state, std::shared_ptr<Node> node, IStorage* parent, DWORD mode)
        : state_(std::move(state)), node_(std::move(node)), parent_(parent), mode_(mode) {
        // Opening a child keeps its parent alive and marks the node as open. In transacted mode a
        // deep copy is set aside, since changes go straight to the live node and Revert needs
        // something to return to.
        if (parent_) {
            parent_->AddRef();
            ++node_->opens;
            if (mode_ & STGM_TRANSACTED) node_->committed = detail::DeepCopy(*node_);
        }
    }

    RootState& State() override { return *state_; }
    Node* Here() override {
        // Looked up anew each time, as Revert replaces the whole tree; the root itself is
        // therefore never reverted away.
        if (!parent_) return state_->tree.get();
        return node_->detached ? nullptr : node_.get();
    }

    HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** out) override;
    HRESULT OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** out) override;
    HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** out) override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        std::shared_ptr<Node> node;
        const HRESULT hr = Create(name, mode, false, node);
        if (FAILED(hr)) return hr;
        *out = new Storage(state_, node, this, mode);
        return S_OK;
    }
    HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD,
                        IStorage** out) override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        // Priority storages and exclusion lists are refused openly instead of being ignored.
        if (priority != nullptr || exclude != nullptr) return STG_E_INVALIDFUNCTION;
        std::shared_ptr<Node> node;
        const HRESULT hr = Open(name, mode, false, node);
        if (FAILED(hr)) return hr;
        *out = new Storage(state_, node, this, mode);
        return S_OK;
    }
    HRESULT CopyTo(DWORD, const IID*, SNB, IStorage*) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
    HRESULT MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override {
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override {
        // The out pointer is cleared even though the call fails; ListStorage is the way to list
        // the children.
        if (out) *out = nullptr;
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }
    HRESULT DestroyElement(const OLECHAR* name) override {
        Node* here = nullptr;
        HRESULT hr = Changeable(here);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = CheckName(name))) return hr;
        auto it = here->children.find(std::u16string_view(name));
        if (it == here->children.end()) return STG_E_FILENOTFOUND;
        // An open element may be destroyed, unlike in Create and RenameElement. Detaching comes
        // first so that objects open on it or below it answer STG_E_REVERTED; they keep their
        // nodes alive themselves.
        detail::Detach(*it->second);
        here->children.erase(it);
        state_->dirty = true;
        return S_OK;
    }
    HRESULT RenameElement(const OLECHAR* from, const OLECHAR* to) override {
        Node* here = nullptr;
        HRESULT hr = Changeable(here);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = CheckName(from)) || FAILED(hr = CheckName(to))) return hr;
        auto it = here->children.find(std::u16string_view(from));
        if (it == here->children.end()) return STG_E_FILENOTFOUND;
        // Comes before the old entry is taken out, so a refused rename changes nothing. Renaming
        // an element to its present name is refused here as well.
        if (here->children.count(std::u16string_view(to))) return STG_E_FILEALREADYEXISTS;
        if (it->second->opens > 0) return STG_E_ACCESSDENIED;
        // Holds the node across the erase, which drops the map's reference. The node's name and
        // its key in the map must agree, so it is taken out, renamed and put back under the new
        // key.
        std::shared_ptr<Node> node = it->second;
        here->children.erase(it);
        node->name = to;
        here->children.emplace(node->name, node);
        state_->dirty = true;
        return S_OK;
    }
    HRESULT SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override {
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }
    HRESULT SetClass(REFCLSID clsid) override {
        Node* here = nullptr;
        const HRESULT hr = Changeable(here);
        if (FAILED(hr)) return hr;
        here->clsid = clsid;
        state_->dirty = true;
        return S_OK;
    }
    HRESULT SetStateBits(DWORD bits, DWORD mask) override {
        Node* here = nullptr;
        const HRESULT hr = Changeable(here);
        if (FAILED(hr)) return hr;
        // Only bits in the mask change: state 0xC with mask 0x6 and bits 0x2 keeps 0x8, adds 0x2
        // and ends as 0xA.
        here->stateBits = (here->stateBits & ~mask) | (bits & mask);
        state_->dirty = true;
        return S_OK;
    }
    // Fills in the type and mode only. The name stays null whatever the flags ask, so the caller
    // has no string to free.
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        if (Here() == nullptr) return STG_E_REVERTED;
        *stat = STATSTG{};
        stat->type = STGTY_STORAGE;
        stat->grfMode = mode_;
        return S_OK;
    }

private:
    ~Storage() override {
        if (parent_) {
            // A transacted storage released without a commit drops its changes.
            if (node_->committed) {
                try {
                    // No child can be open at this point, since each would hold a reference on
                    // this storage. After a commit the saved copy is the committed state, so this
                    // drops only what came later.
                    if (!node_->detached) RevertNode();
                } catch (const std::bad_alloc&) {
                    // The changes stay; nothing can be reported from here.
                }
                node_->committed.reset();
            }
            // The element may be opened again from here on. Releasing the parent comes last, as it
            // can end the parent and, through it, the root.
            --node_->opens;
            parent_->Release();
        } else if (!state_->transacted && state_->dirty && Writable(mode_)) {
            // Only a direct root saves on release; a transacted one drops what was not committed.
            // The result cannot reach the caller from a destructor, so whoever needs it calls
            // Commit first.
            state_->medium->Save(*state_->tree, nullptr);
        }
    }

    // The node when it may be changed.
    HRESULT Changeable(Node*& here) {
        // A reverted storage says so before its access mode is looked at. On success here is
        // non-null, so callers use it without a test.
        here = Here();
        if (here == nullptr) return STG_E_REVERTED;
        if (!Writable(mode_)) return STG_E_ACCESSDENIED;
        return S_OK;
    }

    // Serves both CreateStream and CreateStorage. The checks run before the tree is touched, and
    // out is set only on success.
    HRESULT Create(const OLECHAR* name, DWORD mode, bool stream, std::shared_ptr<Node>& out) {
        Node* here = nullptr;
        HRESULT hr = Changeable(here);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = CheckName(name)) || FAILED(hr = CheckElementMode(mode, stream))) return hr;
        if (!Writable(mode)) return STG_E_INVALIDFLAG;
        // Storages nest at most 255 deep below the root: one at depth 254 may still make a child,
        // one at 255 may not. Streams do not count.
        if (!stream && Depth() >= 255) return STG_E_INVALIDFUNCTION;
        auto it = here->children.find(std::u16string_view(name));
        if (it != here->children.end()) {
            if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            // An open child keeps its parent storage open, so a count of zero also means that
            // nothing below the element is open.
            if (it->second->opens > 0) return STG_E_ACCESSDENIED;
            detail::Detach(*it->second);
            here->children.erase(it);
        }
        try {
            auto node = std::make_shared<Node>();
            node->name = name;
            node->storage = !stream;
            // A plain pointer upward, while ownership runs downward through children; Depth
            // follows it. Code that moves children to another node must set it again, as
            // RevertNode does.
            node->parent = here;
            here->children.emplace(node->name, node);
            out = std::move(node);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        state_->dirty = true;
        return S_OK;
    }

    HRESULT Open(const OLECHAR* name, DWORD mode, bool stream, std::shared_ptr<Node>& out) {
        Node* here = Here();
        if (here == nullptr) return STG_E_REVERTED;
        HRESULT hr = CheckName(name);
        if (FAILED(hr) || FAILED(hr = CheckElementMode(mode, stream))) return hr;
        if (mode & STGM_CREATE) return STG_E_INVALIDFLAG;
        // A child never gets more access than its parent, so a storage opened for reading cannot
        // be changed through its elements.
        if (Writable(mode) && !Writable(mode_)) return STG_E_ACCESSDENIED;
        auto it = here->children.find(std::u16string_view(name));
        // An element of the other kind is answered as missing: opening a storage as a stream gives
        // STG_E_FILENOTFOUND.
        if (it == here->children.end() || it->second->storage == stream) return STG_E_FILENOTFOUND;
        if (it->second->opens > 0) return STG_E_ACCESSDENIED;
        out = it->second;
        return S_OK;
    }

    // Steps up to the tree's root: 0 for the root storage, whose node_ is null, 1 for a child of
    // the root, 2 for a child of that.
    int Depth() const {
        int d = 0;
        for (const Node* n = node_.get(); n && n->parent; n = n->parent) ++d;
        return d;
    }

    // Back to the committed state of a transacted storage; what is open
    // below it is reverted.
    void RevertNode() {
        for (auto& [name, child] : node_->children) detail::Detach(*child);
        // Works on a fresh copy, because the committed one must stay whole for the next Revert.
        // The node itself is kept and refilled, so this storage stays usable after its Revert.
        auto copy = detail::DeepCopy(*node_->committed);
        node_->children = std::move(copy->children);
        // The copied children still point to the copy's top node, which ends with this function.
        for (auto& [name, child] : node_->children) child->parent = node_.get();
        node_->clsid = copy->clsid;
        node_->stateBits = copy->stateBits;
    }

    friend class StorageStream;
    std::shared_ptr<RootState> state_;
    std::shared_ptr<Node> node_;  // not used for the root
    // Not a smart pointer: the reference is taken in the constructor and given back in the
    // destructor by hand. Null marks the root.
    IStorage* parent_;
    DWORD mode_;
};

// A position over a node's bytes. Streams on the same node, which only Clone makes, share its data
// but not their positions; each counts as an opener and holds a reference on the storage it came
// from.
class StorageStream final : public Object<IStream> {
public:
    StorageStream(std::shared_ptr<RootState> state, std::shared_ptr<Node> node, IStorage* parent, DWORD mode,
                  ULONGLONG position = 0)
        : state_(std::move(state)), node_(std::move(node)), parent_(parent), mode_(mode), position_(position) {
        parent_->AddRef();
        ++node_->opens;
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        if (node_->detached) return STG_E_REVERTED;
        const detail::StreamData& data = node_->data;
        // A position beyond the end leaves nothing to read, which is success with 0 bytes. With
        // 100 bytes, position 90 and cb 20, n is 10.
        const std::size_t left = position_ < data.size() ? data.size() - static_cast<std::size_t>(position_) : 0;
        const std::size_t n = std::min<std::size_t>(cb, left);
        // A short stream still in the file is read whole at its first
        // partial read, so that a reader field by field reads the file once.
        std::string* whole = nullptr;
        // Null Memory means the bytes are still in the source. The result of Own is not checked
        // because a failure here costs only speed: the Read below then goes to the source.
        if (data.Memory() == nullptr && n < data.size() && data.size() <= kReadWhole) node_->data.Own(whole);
        const HRESULT hr = data.Read(static_cast<std::size_t>(position_), n, pv);
        if (FAILED(hr)) return hr;
        position_ += n;
        if (pcbRead) *pcbRead = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        if (node_->detached) return STG_E_REVERTED;
        if (!Writable(mode_)) return STG_E_ACCESSDENIED;
        if (cb == 0) return S_OK;
        const ULONGLONG end = position_ + cb;
        // Sizes have to stay below 0xFFFFFFFF, so the largest stream is 0xFFFFFFFE bytes. SetSize
        // keeps the same limit.
        if (end >= 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
        std::string* own = nullptr;
        // Brings the bytes into memory before changing them. Lack of memory is answered as a full
        // medium, which is what a caller of Write expects to handle.
        if (const HRESULT hr = node_->data.Own(own); FAILED(hr)) return hr == STG_E_INSUFFICIENTMEMORY ? STG_E_MEDIUMFULL : hr;
        try {
            std::string& data = *own;
            // The usual case of writing on at the end appends directly, without first filling the
            // new room with zeros.
            if (position_ == data.size()) {
                data.append(static_cast<const char*>(pv), cb);
            } else {
                // A write past the end fills the gap with zeros: with 10 bytes, position 15 and cb
                // 5, the stream grows to 20, bytes 10 to 14 are zero and 15 to 19 are the new
                // ones.
                if (end > data.size()) data.resize(static_cast<std::size_t>(end));
                std::memcpy(data.data() + position_, pv, cb);
            }
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        // Position, dirty mark and count move only after the bytes are in place, so a failed write
        // reports nothing written.
        position_ = end;
        state_->dirty = true;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* to) override {
        if (node_->detached) return STG_E_REVERTED;
        long long from = 0;
        if (origin == STREAM_SEEK_CUR) from = static_cast<long long>(position_);
        else if (origin == STREAM_SEEK_END) from = static_cast<long long>(node_->data.size());
        else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
        const long long by = move.QuadPart;
        // Keeps the position from falling below zero or overflowing: from 10, a move of -10 lands
        // on 0 and -11 is refused. Landing past the end is allowed; Read then finds nothing and
        // Write fills the gap.
        if ((by < 0 && from < -by) || (by > 0 && from > std::numeric_limits<long long>::max() - by))
            return STG_E_INVALIDFUNCTION;
        position_ = static_cast<ULONGLONG>(from + by);
        if (to) to->QuadPart = position_;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (node_->detached) return STG_E_REVERTED;
        if (!Writable(mode_)) return STG_E_ACCESSDENIED;
        if (size.QuadPart >= 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
        std::string* own = nullptr;
        if (const HRESULT hr = node_->data.Own(own); FAILED(hr)) return hr == STG_E_INSUFFICIENTMEMORY ? STG_E_MEDIUMFULL : hr;
        try {
            // Growth is filled with zeros. The position is left alone even when the stream shrinks
            // below it.
            own->resize(static_cast<std::size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        state_->dirty = true;
        return S_OK;
    }
    HRESULT CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        if (to == nullptr) return STG_E_INVALIDPOINTER;
        if (node_->detached) return STG_E_REVERTED;
        const detail::StreamData& data = node_->data;
        const std::size_t left = position_ < data.size() ? data.size() - static_cast<std::size_t>(position_) : 0;
        // Asking for more than is left copies what is left and succeeds.
        const std::size_t n = static_cast<std::size_t>(std::min<ULONGLONG>(cb.QuadPart, left));
        const std::size_t at = static_cast<std::size_t>(position_);
        std::size_t done = 0;
        HRESULT hr = S_OK;
        // Bytes still in the file pass through a buffer.
        std::vector<char> buffer;
        while (done < n && SUCCEEDED(hr)) {
            // Goes in turns of at most 1 MiB, which bounds the buffer for data still in the source
            // and keeps the count within a ULONG.
            const ULONG want = static_cast<ULONG>(std::min<std::size_t>(n - done, 1u << 20));
            const char* from = data.Memory() ? data.Memory() + at + done : nullptr;
            if (from == nullptr) {
                try {
                    buffer.resize(want);
                } catch (const std::bad_alloc&) {
                    hr = STG_E_INSUFFICIENTMEMORY;
                    break;
                }
                if (FAILED(hr = data.Read(at + done, want, buffer.data()))) break;
                from = buffer.data();
            }
            ULONG put = 0;
            hr = to->Write(from, want, &put);
            done += put;
            // A target that takes fewer bytes than offered without failing would otherwise look
            // like a complete copy.
            if (SUCCEEDED(hr) && put < want) hr = STG_E_MEDIUMFULL;
        }
        // Applies after a failure too: the position and both counts cover exactly the bytes the
        // target accepted.
        position_ += done;
        if (read) read->QuadPart = done;
        if (written) written->QuadPart = done;
        return hr;
    }
    // Writes go straight to the node, so a stream has nothing of its own to commit or revert; the
    // storage above it decides.
    HRESULT Commit(DWORD) override { return node_->detached ? STG_E_REVERTED : S_OK; }
    HRESULT Revert() override { return node_->detached ? STG_E_REVERTED : S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        if (node_->detached) return STG_E_REVERTED;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = node_->data.size();
        stat->grfMode = mode_;
        return S_OK;
    }
    // The clone starts at this stream's position and moves on its own from then on. The element
    // stays open until the last clone is released.
    HRESULT Clone(IStream** out) override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (node_->detached) return STG_E_REVERTED;
        *out = new StorageStream(state_, node_, parent_, mode_, position_);
        return S_OK;
    }

private:
    ~StorageStream() override {
        --node_->opens;
        parent_->Release();
    }

    std::shared_ptr<RootState> state_;
    std::shared_ptr<Node> node_;
    IStorage* parent_;
    DWORD mode_;
    ULONGLONG position_;
};

// Defined here and not in the class because it needs the complete StorageStream.
HRESULT Storage::CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** out) {
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::shared_ptr<Node> node;
    const HRESULT hr = Create(name, mode, true, node);
    if (FAILED(hr)) return hr;
    *out = new StorageStream(state_, node, this, mode);
    return S_OK;
}

HRESULT Storage::OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** out) {
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::shared_ptr<Node> node;
    const HRESULT hr = Open(name, mode, true, node);
    if (FAILED(hr)) return hr;
    *out = new StorageStream(state_, node, this, mode);
    return S_OK;
}

HRESULT Storage::Commit(DWORD flags) {
    // The known flags are accepted but do not change how the commit is done.
    if (flags & ~DWORD{STGC_OVERWRITE | STGC_ONLYIFCURRENT | STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE | STGC_CONSOLIDATE})
        return STG_E_INVALIDFLAG;
    Node* here = Here();
    if (here == nullptr) return STG_E_REVERTED;
    if (!Writable(mode_)) return S_OK;
    if (parent_) {
        // A child's commit only renews its saved copy; the file is written by the root. In direct
        // mode the changes are already in the tree and there is nothing to do.
        if (node_->committed) {
            try {
                node_->committed = detail::DeepCopy(*node_);
            } catch (const std::bad_alloc&) {
                return STG_E_INSUFFICIENTMEMORY;
            }
            state_->dirty = true;
        }
        return S_OK;
    }
    // A transacted root saves even when nothing is dirty, since a newly created one may not have
    // written its file yet.
    if (!state_->transacted && !state_->dirty) return S_OK;
    SharedSource written;
    // On failure the dirty mark and the base stay as they were, so the commit can be tried again.
    if (const HRESULT hr = state_->medium->Save(*here, state_->transacted ? &written : nullptr); FAILED(hr)) return hr;
    // Later Reverts go back to this commit, read from the file just written.
    if (state_->transacted) state_->base = std::move(written);
    state_->dirty = false;
    return S_OK;
}

HRESULT Storage::Revert() {
    Node* here = Here();
    if (here == nullptr) return STG_E_REVERTED;
    if (parent_) {
        if (node_->committed) {
            try {
                RevertNode();
            } catch (const std::bad_alloc&) {
                return STG_E_INSUFFICIENTMEMORY;
            }
        }
        return S_OK;
    }
    // A direct root keeps no base, so its Revert succeeds without changing anything.
    if (!state_->transacted) return S_OK;
    std::shared_ptr<Node> tree;
    std::string why;
    // The new tree is read in full before the old one is touched, so a failed read leaves the
    // storage as it was.
    const HRESULT hr = detail::ReadCompoundFile(state_->base, tree, why);
    if (FAILED(hr)) return hr;
    // Elements open in the old tree are cut off and answer STG_E_REVERTED, while the root storage
    // carries on with the new tree.
    for (auto& [name, child] : state_->tree->children) detail::Detach(*child);
    state_->tree = std::move(tree);
    state_->dirty = false;
    return S_OK;
}

// The root over a tree.
HRESULT MakeRoot(std::unique_ptr<Medium> medium, std::u16string name, std::shared_ptr<Node> tree, SharedSource base,
                 DWORD mode, IStorage** out) {
    try {
        auto state = std::make_shared<RootState>();
        state->medium = std::move(medium);
        state->name = std::move(name);
        state->transacted = (mode & STGM_TRANSACTED) != 0;
        state->tree = std::move(tree);
        // Kept only where Revert will read it, so a direct root does not hold on to the source
        // itself.
        if (state->transacted) state->base = std::move(base);
        *out = new Storage(std::move(state), nullptr, nullptr, mode);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

HRESULT CheckRootMode(DWORD mode) {
    if ((mode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
    const DWORD share = mode & kShareMask;
    // The share mode is only checked for being a known one or absent; files are opened with the
    // same sharing whatever it says.
    if (share != 0 && share != STGM_SHARE_DENY_NONE && share != STGM_SHARE_DENY_READ &&
        share != STGM_SHARE_DENY_WRITE && share != STGM_SHARE_EXCLUSIVE)
        return STG_E_INVALIDFLAG;
    if (mode & (STGM_CONVERT | STGM_PRIORITY)) return STG_E_INVALIDFLAG;
    return S_OK;
}

// The tree of a compound file's bytes, with the damage reported for name.
HRESULT Parse(const std::u16string& name, const SharedSource& bytes, std::shared_ptr<Node>& tree) {
    std::string why;
    const HRESULT hr = detail::ReadCompoundFile(bytes, tree, why);
    if (FAILED(hr)) return Fail(hr, name + u": " + win32::Utf16FromUtf8(why));
    return S_OK;
}

HRESULT OpenFileSource(const std::u16string& path, SharedSource& source) {
    // Sharing deletion as well as writing lets a commit move a new file over this path while the
    // old one is still open for reading.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Fail(FromWin32(GetLastError(), STG_E_READFAULT), path + u": the file cannot be opened");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        // No source owns the handle yet, so each failure from here until one is made closes it by
        // hand.
        CloseHandle(file);
        return Fail(STG_E_READFAULT, path + u": the file cannot be read");
    }
    try {
        source = std::make_shared<FileSource>(file, static_cast<std::uint64_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        CloseHandle(file);
        return Fail(STG_E_INSUFFICIENTMEMORY, path + u": the file cannot be read");
    }
    return S_OK;
}

std::u16string FullPath(const OLECHAR* name) {
    // Without a buffer the call answers the room needed including the closing null, with one the
    // length without it: for C:\a first 5, then 4, hence the second resize. The full path keeps
    // later commits on the same file if the current folder changes.
    DWORD n = GetFullPathNameW(name, 0, nullptr, nullptr);
    if (n == 0) return name;
    std::u16string full(n, u'\0');
    n = GetFullPathNameW(name, n, full.data(), nullptr);
    full.resize(n);
    return full;
}

}  // namespace

HRESULT CreateStorageInMemory(DWORD grfMode, IStorage** out) {
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr)) return hr;
    std::unique_ptr<MemoryMedium> medium;
    try {
        medium = std::make_unique<MemoryMedium>();
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    SharedSource base;
    // Saving an empty tree at once gives StorageMemoryBytes a valid compound file before the first
    // commit, and gives a transacted root a base to revert to.
    if (FAILED(hr = medium->Save(*NewRoot(), &base))) return hr;
    return MakeRoot(std::move(medium), u"(memory)", NewRoot(), std::move(base), grfMode, out);
}

HRESULT OpenStorageInMemory(const void* bytes, std::size_t size, DWORD grfMode, IStorage** out) {
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (bytes == nullptr && size != 0) return STG_E_INVALIDPOINTER;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr)) return hr;
    try {
        // Copies the caller's bytes, which are needed only during this call; the medium, the base
        // and the parsed tree work from the copy.
        auto image = detail::FileImage::Make(size);
        if (size) std::memcpy(image->bytes.get(), bytes, size);
        const SharedImage copy = std::move(image);
        std::shared_ptr<Node> tree;
        if (FAILED(hr = Parse(u"(memory)", detail::SourceOf(copy), tree))) return hr;
        auto medium = std::make_unique<MemoryMedium>();
        // Until the first save, StorageMemoryBytes answers exactly the bytes that were passed in.
        medium->Keep(copy);
        return MakeRoot(std::move(medium), u"(memory)", std::move(tree), detail::SourceOf(copy), grfMode, out);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// Gives the file as last saved, not the tree's present state, so changes not yet committed are
// absent. A child storage serves as well as the root, since they share the state.
HRESULT StorageMemoryBytes(IStorage* storage, std::string& bytes) {
    if (storage == nullptr) return E_POINTER;
    IStorageTree* tree = nullptr;
    if (FAILED(storage->QueryInterface(IID_IStorageTree, reinterpret_cast<void**>(&tree)))) return E_NOINTERFACE;
    const detail::FileImage* memory = tree->State().medium->MemoryBytes();
    HRESULT hr = memory ? S_OK : E_NOINTERFACE;
    if (memory) {
        // Caught here so that the reference from QueryInterface is still released below.
        try {
            bytes.assign(memory->bytes.get(), memory->size);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    tree->Release();
    return hr;
}

HRESULT ListStorage(IStorage* storage, std::vector<StorageElement>& elements) {
    if (storage == nullptr) return E_POINTER;
    IStorageTree* tree = nullptr;
    if (FAILED(storage->QueryInterface(IID_IStorageTree, reinterpret_cast<void**>(&tree)))) return E_NOINTERFACE;
    HRESULT hr = S_OK;
    elements.clear();
    // Lists direct children only, in the order of the map; a storage is listed with size 0. Old
    // contents of the list are dropped even when the storage turns out to be reverted.
    if (const Node* here = tree->Here()) {
        try {
            for (const auto& [name, child] : here->children)
                elements.push_back({name, child->storage ? DWORD{STGTY_STORAGE} : DWORD{STGTY_STREAM},
                                    child->storage ? 0 : child->data.size()});
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    } else {
        hr = STG_E_REVERTED;
    }
    tree->Release();
    return hr;
}

}  // namespace com

HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD, IStorage** ppstgOpen) {
    using namespace com;
    if (ppstgOpen == nullptr) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr)) return hr;
    // A new storage that could not be written to would be of no use, so read-only modes are
    // refused.
    if (!Writable(grfMode)) return STG_E_INVALIDFLAG;
    std::u16string path;
    bool deleteOnRelease = (grfMode & STGM_DELETEONRELEASE) != 0;
    if (pwcsName == nullptr) {
        WCHAR folder[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, folder);
        // A result of MAX_PATH or more means the folder did not fit the buffer, whose contents
        // cannot then be used.
        if (n == 0 || n >= MAX_PATH || !win32::TempFileName(std::u16string(folder, n), u"stg", 0, path))
            return Fail(STG_E_WRITEFAULT, u"no temporary compound file can be made");
        deleteOnRelease = true;
        // Lets the existence check below pass if the temporary file has already been made under
        // that name.
        grfMode |= STGM_CREATE;
    } else {
        path = FullPath(pwcsName);
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        if (!(grfMode & STGM_CREATE)) return Fail(STG_E_FILEALREADYEXISTS, path + u": the file exists");
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            return Fail(STG_E_ACCESSDENIED, path + u": the file cannot be replaced");
    }
    std::shared_ptr<detail::Node> tree = NewRoot();
    // A transacted create writes nothing until the first commit, so that an
    // existing file is kept until then; its folder must be there.
    const bool transacted = (grfMode & STGM_TRANSACTED) != 0;
    // A temporary file is written at once even when transacted, as there is no earlier content of
    // the caller's to keep.
    const bool writeNow = !transacted || pwcsName == nullptr;
    detail::SharedSource base;
    if (!writeNow) {
        // Nothing is on disk to read back yet, so an empty compound file in memory serves as the
        // base for a Revert before the first commit.
        detail::SharedImage empty;
        if (FAILED(hr = detail::WriteCompoundFile(*tree, empty))) return hr;
        base = detail::SourceOf(std::move(empty));
    }
    auto medium = std::make_unique<FileMedium>(path, deleteOnRelease);
    // Without this a missing folder would show only at the first commit. When the file is written
    // now, Save finds out by itself.
    if (transacted && !exists) {
        const DWORD folder = GetFileAttributesW(FolderOf(path).c_str());
        if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY))
            return Fail(STG_E_PATHNOTFOUND, path + u": its folder does not exist");
    }
    if (writeNow && FAILED(hr = medium->Save(*tree, transacted ? &base : nullptr))) return hr;
    return MakeRoot(std::move(medium), path, std::move(tree), std::move(base), grfMode, ppstgOpen);
}

HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD,
                       IStorage** ppstgOpen) {
    using namespace com;
    if (ppstgOpen == nullptr) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (pwcsName == nullptr) return STG_E_INVALIDNAME;
    if (pstgPriority != nullptr || snbExclude != nullptr) return STG_E_INVALIDFUNCTION;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr)) return hr;
    // Opening never makes a file; StgCreateDocfile does.
    if (grfMode & STGM_CREATE) return STG_E_INVALIDFLAG;
    const std::u16string path = FullPath(pwcsName);
    // The file is opened below for reading only and replaced by a move when saved, so a read-only
    // attribute has to be looked for here to be noticed at the open.
    if (Writable(grfMode)) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return Fail(STG_E_ACCESSDENIED, path + u": the file is read-only");
    }
    detail::SharedSource bytes;
    if (FAILED(hr = OpenFileSource(path, bytes))) return hr;
    std::shared_ptr<detail::Node> tree;
    if (FAILED(hr = Parse(path, bytes, tree))) return hr;
    const bool deleteOnRelease = (grfMode & STGM_DELETEONRELEASE) != 0;
    // The source that was parsed becomes the base, so a transacted root reverts to the file as it
    // was at opening, even if the path has since been given another one.
    return MakeRoot(std::make_unique<FileMedium>(path, deleteOnRelease), path, std::move(tree), std::move(bytes),
                    grfMode, ppstgOpen);
}
