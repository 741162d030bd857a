// The compound file (structured storage) layout: the in-memory tree of
// storages and streams, its reader and its writer.
//
// All numbers little-endian. Sector size S = 512 (version 3) or 4096
// (version 4, read only); sector n lies at byte (n + 1) * S, the header
// taking the first S bytes.
//
// header (the first 512 bytes; the rest of the first sector zero):
//    0  u8[8]   signature D0 CF 11 E0 A1 B1 1A E1
//    8  u8[16]  class id, zero
//   24  u16     minor version 0x003E
//   26  u16     major version 3 (or 4)
//   28  u16     byte order FFFE
//   30  u16     sector shift 9 (or 12)
//   32  u16     mini sector shift 6
//   34  u8[6]   reserved, zero
//   40  u32     directory sectors (0 in version 3)
//   44  u32     FAT sectors
//   48  u32     first directory sector
//   52  u32     transaction signature, 0
//   56  u32     mini stream cutoff 4096
//   60  u32     first mini-FAT sector (ENDOFCHAIN without one)
//   64  u32     mini-FAT sectors
//   68  u32     first DIFAT sector (ENDOFCHAIN without one)
//   72  u32     DIFAT sectors
//   76  u32[109] the first FAT sectors (FREESECT when unused)
//
// DIFAT sector: S/4 - 1 further FAT sector numbers, then the next DIFAT
// sector. FAT: one u32 per sector, the next sector of its chain or one of
// the marks below. Mini-FAT: the same for the 64-byte mini sectors of the
// mini stream, which is the root entry's stream; a stream shorter than the
// cutoff lives there, a longer one in sectors of its own.
//
// directory: a chain of 128-byte entries, entry 0 the root:
//    0  u16[32] name, zero-terminated
//   64  u16     name length in bytes with the terminator (0: unused entry)
//   66  u8      type: 0 unused, 1 storage, 2 stream, 5 root
//   67  u8      colour: 0 red, 1 black
//   68  u32     left sibling   72 u32 right sibling   76 u32 child
//               (NOSTREAM without one)
//   80  u8[16]  class id
//   96  u32     state bits
//  100  u64     creation time   108 u64 modification time (FILETIME)
//  116  u32     start sector (a mini sector for a stream below the cutoff;
//               the root's: the mini stream's first sector)
//  120  u64     size (version 3: only the low 32 bits count)
// The children of a storage form a red-black tree over their names, with
// the storage's child field naming its root; names order by length, then
// unit by unit upper-cased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace com::detail {

// Marks of the FAT and the directory; frozen by the format.
inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFAu;
inline constexpr std::uint32_t kDifSect = 0xFFFFFFFCu;
inline constexpr std::uint32_t kFatSect = 0xFFFFFFFDu;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
inline constexpr std::uint32_t kFreeSect = 0xFFFFFFFFu;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::uint32_t kMiniSectorSize = 64;
inline constexpr std::size_t kEntrySize = 128;
inline constexpr std::size_t kHeaderFatSlots = 109;
// Name units without the terminator.
inline constexpr std::size_t kMaxNameUnits = 31;

// A compound file's bytes in memory, as written or copied in.
struct FileImage {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    // An image of size bytes, not initialised.
    static std::shared_ptr<FileImage> Make(std::size_t size);
};
using SharedImage = std::shared_ptr<const FileImage>;

// Where a compound file is read from: an image, or a file kept open (a
// commit moves a new file over its path, so the open one stays as read).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // size bytes at offset into out: STG_E_READFAULT (or the file system's
    // cause) when they cannot all be read.
    virtual HRESULT ReadAt(std::uint64_t offset, std::size_t size, void* out) const = 0;
    // The image behind it, when it is one.
    virtual SharedImage Image() const { return nullptr; }
};
using SharedSource = std::shared_ptr<const ByteSource>;
SharedSource SourceOf(SharedImage image);

// A stream's bytes: its own, or a run of the compound file it was read from
// (in memory or still in the file) until its first change copies them.
class StreamData {
public:
    std::size_t size() const { return kind_ == Kind::Own ? own_.size() : size_; }
    // The bytes when they are in memory, else null.
    const char* Memory() const { return kind_ == Kind::Own ? own_.data() : at_; }
    // n bytes from at (within size) into out; fails only for bytes read from
    // a file.
    HRESULT Read(std::size_t at, std::size_t n, void* out) const;
    // The bytes as the stream's own, to be changed; unchanged on failure
    // (STG_E_INSUFFICIENTMEMORY or the read's failure).
    HRESULT Own(std::string*& out);
    void Share(std::shared_ptr<const void> keep, const char* at, std::size_t size);
    void Refer(SharedSource source, std::uint64_t offset, std::size_t size);
    void Assign(std::string bytes);

private:
    enum class Kind : std::uint8_t { Own, Shared, File };
    Kind kind_ = Kind::Own;
    std::shared_ptr<const void> keep_;  // what a shared run lies in
    SharedSource source_;
    const char* at_ = nullptr;
    std::uint64_t offset_ = 0;
    std::size_t size_ = 0;
    std::string own_;
};

enum class EntryType : std::uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };

// The format's order of names: shorter first, then unit by unit upper-cased
// (simple case mapping).
int CompareNames(std::u16string_view a, std::u16string_view b);
struct NameLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return CompareNames(a, b) < 0; }
};

// A storage or stream. The tree is owned from the root down; open objects
// hold their node counted, so that a node taken out of the tree (destroyed,
// replaced, reverted) stays valid for them and answers as detached.
struct Node {
    std::u16string name;
    bool storage = false;
    GUID clsid{};
    std::uint32_t stateBits = 0;
    std::uint64_t created = 0, modified = 0;
    StreamData data;  // a stream's bytes
    std::map<std::u16string, std::shared_ptr<Node>, NameLess> children;  // a storage's

    // Run-time state, never copied.
    Node* parent = nullptr;
    int opens = 0;          // objects open on it
    bool detached = false;  // out of the tree
    // A storage open in transacted mode: its state at the last commit, which
    // the enclosing storage sees and writes in place of the live one.
    std::shared_ptr<Node> committed;
};

// The node as its parent sees it: the committed state of a transacted
// storage, else itself.
inline const Node& Published(const Node& n) { return n.committed ? *n.committed : n; }

// A copy of n and of the published state of everything under it, without
// run-time state; parents linked.
std::shared_ptr<Node> DeepCopy(const Node& n);
// Marks n and everything under it as detached (parents cleared).
void Detach(Node& n);

// Reads a compound file into a tree whose root is the root entry: the
// tables at once, the streams that lie in one run of the file left there
// (StreamData), the others copied. Every count, index and chain is checked against the bytes given; a damage
// gives STG_E_FILEALREADYEXISTS (not a compound file), STG_E_INVALIDHEADER
// (a header field out of range), STG_E_DOCFILECORRUPT (a chain, directory or
// size that does not fit) or STG_E_INSUFFICIENTMEMORY, with `why` saying
// what was found.
HRESULT ReadCompoundFile(const SharedSource& source, std::shared_ptr<Node>& root, std::string& why);

// Where a compound file is written: its size first, then its bytes in order.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual HRESULT Begin(std::uint64_t size) = 0;
    virtual HRESULT Put(const void* bytes, std::size_t size) = 0;
};

// Writes the published tree under root as a version 3 compound file, into
// a sink or an image; the sink's failures and a stream's failed read are
// returned as they are.
// STG_E_DOCFILETOOLARGE when a stream reaches 4 GB or the file would need
// more sectors than the format numbers.
HRESULT WriteCompoundFile(const Node& root, ByteSink& sink);
HRESULT WriteCompoundFile(const Node& root, SharedImage& out);

}  // namespace com::detail
