// The compound file reader and writer; the layout is drawn in
// storage_format.h.
#include "platform/com/detail/storage_format.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/com/storage.h"
#include "platform/win32/bytes.h"
#include "platform/win32/paths.h"

namespace com::detail {

namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;
// Storages nest at most this deep: the tree is copied and freed recursively.
constexpr int kMaxDepth = 256;

// Folds one UTF-16 unit for comparing names. A mapping that leaves the 16-bit range keeps the unit
// as it was, so a folded name has as many units as the name itself.
char16_t Upper(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    const UChar32 up = u_toupper(static_cast<UChar32>(c));
    return up <= 0xFFFF ? static_cast<char16_t>(up) : c;
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// Thrown anywhere in Reader and caught in ReadCompoundFile, which turns it into the returned
// HRESULT and the caller's message.
struct Damage {
    HRESULT hr;
    std::string why;
};

[[noreturn]] void Corrupt(std::string why) { throw Damage{STG_E_DOCFILECORRUPT, std::move(why)}; }

// The low half comes first in the file. It is read in its own statement because C++ does not fix
// the order in which the two operands of | are evaluated.
std::uint64_t U64(win32::ByteReader& r) {
    const std::uint64_t lo = r.U32();
    return lo | static_cast<std::uint64_t>(r.U32()) << 32;
}

GUID ReadGuid(win32::ByteReader& r) {
    GUID g{};
    g.Data1 = r.U32();
    g.Data2 = r.U16();
    g.Data3 = r.U16();
    for (std::uint8_t& b : g.Data4) b = r.U8();
    return g;
}

// Rounds up: 513 bytes in units of 512 need 2, and 0 bytes need 0. The addition must not wrap, so
// sizes taken from a file are checked against the file first.
std::uint64_t SectorsFor(std::uint64_t bytes, std::uint64_t unit) { return (bytes + unit - 1) / unit; }

// Parses one source once. Every chain passes through Own, which lets a sector belong to one user
// only; that ends cycles and keeps the memory used in proportion to the file. Errors leave as
// Damage.
class Reader {
public:
    explicit Reader(SharedSource source)
        : source_(std::move(source)), image_(source_->Image()), size_(source_->Size()) {}

    // The order matters: Header gives the sector size, Fat the links that Chain follows, and
    // MiniStream the container that Tree needs for the short streams.
    std::shared_ptr<Node> Read() {
        Header();
        Fat();
        directory_ = Chain(firstDirectory_, "directory");
        if (directory_.empty()) Corrupt("the directory is empty");
        dirBytes_.resize(directory_.size() * sectorSize_);
        // Needs no byte to be present: a directory cut short is filled with zeros here, and
        // ReadEntry refuses an entry only when it is used and lies past the end of the file.
        ReadSectors(directory_, 0, dirBytes_.data());
        entries_ = directory_.size() * (sectorSize_ / kEntrySize);
        visited_.assign(entries_, 0);
        Entry root = ReadEntry(0);
        if (root.type != EntryType::Root) Corrupt("directory entry 0 is not the root");
        MiniStream(root);
        auto node = std::make_shared<Node>();
        node->name = root.name;
        node->storage = true;
        node->clsid = root.clsid;
        node->stateBits = root.stateBits;
        node->created = root.created;
        node->modified = root.modified;
        // Marks the root as seen, so that a link back to entry 0 is reported as a loop.
        visited_[0] = 1;
        Tree(root.child, *node);
        return node;
    }

private:
    struct Entry {
        std::u16string name;
        EntryType type = EntryType::Unused;
        std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
        GUID clsid{};
        std::uint32_t stateBits = 0;
        std::uint64_t created = 0, modified = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    // Checks the fixed fields before anything is derived from them. A file that is too short or
    // lacks the signature gets STG_E_FILEALREADYEXISTS, which tells a caller that it is some other
    // kind of file and not a damaged compound file.
    void Header() {
        if (size_ < kHeaderSize) throw Damage{STG_E_FILEALREADYEXISTS, "shorter than a compound file header"};
        std::uint8_t head[kHeaderSize];
        Fetch(0, kHeaderSize, head);
        if (std::memcmp(head, kSignature, sizeof kSignature) != 0)
            throw Damage{STG_E_FILEALREADYEXISTS, "no compound file signature"};
        win32::ByteReader r(head, kHeaderSize);
        r.Seek(24);
        r.U16();  // minor version
        const std::uint16_t major = r.U16();
        const std::uint16_t order = r.U16();
        const std::uint16_t shift = r.U16();
        const std::uint16_t miniShift = r.U16();
        if (order != 0xFFFE) throw Damage{STG_E_INVALIDHEADER, "byte order mark is not FFFE"};
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            throw Damage{STG_E_INVALIDHEADER, "version " + std::to_string(major) + " with sector shift " +
                                                  std::to_string(shift) + " is not 3 with 9 or 4 with 12"};
        if (miniShift != 6) throw Damage{STG_E_INVALIDHEADER, "mini sector shift is not 6"};
        version3_ = major == 3;
        // A shift of 9 gives 512 bytes and 12 gives 4096; the check above lets no other value
        // through.
        sectorSize_ = std::size_t{1} << shift;
        // A last sector cut short counts; what is read of it must be there.
        sectors_ = size_ > sectorSize_ ? (size_ - sectorSize_ + sectorSize_ - 1) / sectorSize_ : 0;
        // Counts the sectors after the header: 1537 bytes in sectors of 512 give 3, the last
        // holding one byte. The cap keeps the special markers, such as kEndOfChain, from passing
        // as sector numbers in a huge file.
        sectors_ = std::min<std::uint64_t>(sectors_, kMaxRegularSector + 1ull);
        r.Seek(44);
        fatSectors_ = r.U32();
        firstDirectory_ = r.U32();
        r.U32();  // transaction signature
        if (r.U32() != kMiniStreamCutoff) throw Damage{STG_E_INVALIDHEADER, "mini stream cutoff is not 4096"};
        firstMiniFat_ = r.U32();
        r.U32();  // mini-FAT sectors: the chain counts
        firstDifat_ = r.U32();
        r.U32();  // DIFAT sectors: the chain counts
        // Bounds the FAT's size by the file's before Fat allocates room for it.
        if (fatSectors_ > sectors_)
            Corrupt(std::to_string(fatSectors_) + " FAT sectors in a file of " + std::to_string(sectors_) + " sectors");
        // The header names the first FAT sectors; Fat collects the rest from the DIFAT chain.
        for (std::size_t i = 0; i < kHeaderFatSlots && fatList_.size() < fatSectors_; ++i) fatList_.push_back(r.U32());
    }

    // Passes the source's own error on, so a failed read is not reported as a corrupt file.
    void Fetch(std::uint64_t at, std::size_t len, void* out) const {
        const HRESULT hr = source_->ReadAt(at, len, out);
        if (FAILED(hr)) throw Damage{hr, "the file cannot be read at byte " + std::to_string(at)};
    }

    // The file offset of len bytes at from of sector s (s checked by the
    // caller), which must lie in the file: a last sector cut short is read
    // as far as the file holds it.
    std::uint64_t InFile(std::uint64_t s, std::size_t from, std::size_t len) const {
        // Sector 0 follows the header, which takes up one whole sector, hence s + 1. With 512-byte
        // sectors, byte 64 of sector 2 is at 3 * 512 + 64 = 1600.
        const std::uint64_t at = (s + 1) * sectorSize_ + from;
        // Testing at first keeps size_ - at from wrapping below zero.
        if (at > size_ || len > size_ - at)
            Corrupt("sector " + std::to_string(s) + " is cut short by the end of the file");
        return at;
    }

    void CopySector(std::uint64_t s, std::size_t from, std::size_t len, std::uint8_t* out) const {
        Fetch(InFile(s, from, len), len, out);
    }

    // The sectors of list in order into out (list.size() sectors), each run
    // of consecutive sectors in one read. The first need bytes must lie in
    // the file; what a last sector cut short lacks beyond them reads as 0.
    void ReadSectors(const std::vector<std::uint32_t>& list, std::uint64_t need, std::uint8_t* out) const {
        for (std::size_t i = 0, j = 0; i < list.size(); i = j) {
            // Extends the run while the sector numbers go up by one: the list 5, 6, 7, 20 takes
            // two reads, 1536 bytes at 3072 and 512 bytes at 10752.
            for (j = i + 1; j < list.size() && list[j] == list[j - 1] + 1;) ++j;
            const std::uint64_t at = (std::uint64_t{list[i]} + 1) * sectorSize_, want = (j - i) * sectorSize_;
            const std::uint64_t have = at < size_ ? std::min<std::uint64_t>(want, size_ - at) : 0;
            std::uint8_t* to = out + i * sectorSize_;
            if (have) Fetch(at, static_cast<std::size_t>(have), to);
            if (have == want) continue;
            // The left side is how much of out is filled up to the end of the file. With need 700
            // and a second sector of which 200 bytes exist, 512 + 200 = 712 is enough, and the
            // other 312 bytes become zeros.
            if (i * sectorSize_ + have < need)
                Corrupt("sector " + std::to_string(list[i] + have / sectorSize_) + " is cut short by the end of the file");
            std::memset(to + have, 0, static_cast<std::size_t>(want - have));
        }
    }

    // A stream's bytes at file offset at: in the image, or left in the file.
    void Place(StreamData& data, std::uint64_t at, std::uint64_t size) const {
        if (image_)
            data.Share(image_, image_->bytes.get() + at, static_cast<std::size_t>(size));
        else
            data.Refer(source_, at, static_cast<std::size_t>(size));
    }

    // Claims sector s for one user. The range test also turns away the special markers, and it
    // comes first because owned_ has one flag for each sector of the file.
    void Own(std::uint32_t s, const char* what) {
        if (s >= sectors_) Corrupt(std::string(what) + ": sector " + std::to_string(s) + " is past the end of the file");
        if (owned_[s])
            Corrupt(std::string(what) + ": sector " + std::to_string(s) + " is used twice (a cycle or a shared chain)");
        owned_[s] = 1;
    }

    // Completes the list of FAT sectors, then loads them into one table in which fat_[s] is the
    // sector after s.
    void Fat() {
        owned_.assign(static_cast<std::size_t>(sectors_), 0);
        const std::size_t perSector = sectorSize_ / 4;
        std::vector<std::uint8_t> sector(sectorSize_);
        std::uint32_t difat = firstDifat_;
        while (fatList_.size() < fatSectors_) {
            // The chain may not end while the header's count still asks for more FAT sectors.
            if (difat == kEndOfChain || difat == kFreeSect) Corrupt("the DIFAT chain ends before every FAT sector is named");
            // Claimed before it is read, so a DIFAT chain that loops back is caught on the second
            // visit.
            Own(difat, "DIFAT");
            CopySector(difat, 0, sectorSize_, sector.data());
            win32::ByteReader r(sector.data(), sector.size());
            // A DIFAT sector's last four bytes link to the next one, so a 512-byte sector names
            // 127 FAT sectors. For 300 of them the header gives 109 and two DIFAT sectors give 127
            // and 64.
            for (std::size_t i = 0; i + 1 < perSector && fatList_.size() < fatSectors_; ++i) fatList_.push_back(r.U32());
            r.Seek(sectorSize_ - 4);
            difat = r.U32();
        }
        // Claims every FAT sector before the read below, which computes file offsets from these
        // numbers without checking them.
        for (std::uint32_t f : fatList_) Own(f, "FAT");
        std::vector<std::uint8_t> bytes(fatList_.size() * sectorSize_);
        ReadSectors(fatList_, bytes.size(), bytes.data());
        win32::ByteReader r(bytes.data(), bytes.size());
        fat_.resize(fatList_.size() * perSector);
        for (std::uint32_t& e : fat_) e = r.U32();
    }

    // The sectors of the chain from start, each owned by it alone.
    std::vector<std::uint32_t> Chain(std::uint32_t start, const char* what) {
        std::vector<std::uint32_t> chain;
        // A start of kEndOfChain gives an empty chain. Any other marker met on the way is refused
        // by Own as a sector past the end of the file.
        for (std::uint32_t s = start; s != kEndOfChain;) {
            // Together with the range test in Own this keeps fat_[s] below in bounds: the file may
            // hold more sectors than its FAT describes.
            if (s >= fat_.size() && s < sectors_)
                Corrupt(std::string(what) + ": sector " + std::to_string(s) + " has no FAT entry");
            Own(s, what);
            chain.push_back(s);
            s = fat_[s];
        }
        return chain;
    }


    // An upper bound on what the file can hold, counting a cut last sector as whole. Claimed sizes
    // are tested against it before memory is set aside for them.
    std::uint64_t Bytes() const { return sectors_ * sectorSize_; }

    // The root entry's start and size describe the container of all short streams. Without one
    // miniSize_ stays 0, and StreamBytes then refuses any short stream that is not empty.
    void MiniStream(const Entry& root) {
        if (root.size == 0) return;
        if (root.size > Bytes())
            Corrupt("the mini stream claims " + std::to_string(root.size) + " bytes in a file of " +
                    std::to_string(Bytes()));
        const auto chain = Chain(root.start, "mini stream");
        if (chain.size() * sectorSize_ < root.size) Corrupt("the mini stream's chain is shorter than its size");
        // Mini sectors are read in place, through the container's chain.
        miniChain_ = chain;
        miniSize_ = root.size;
        miniOwned_.assign(static_cast<std::size_t>(miniSize_ / kMiniSectorSize), 0);
        miniRun_ = true;
        // When the container is one run of sectors, mini sectors with consecutive numbers are also
        // neighbours in the file, and StreamBytes can leave such a stream in place.
        for (std::size_t i = 1; i < chain.size() && miniRun_; ++i) miniRun_ = chain[i] == chain[0] + i;
        const auto fat = Chain(firstMiniFat_, "mini-FAT");
        std::vector<std::uint8_t> bytes(fat.size() * sectorSize_);
        // Every byte is needed here, because a link filled in with zero would look like a valid
        // link to mini sector 0.
        ReadSectors(fat, bytes.size(), bytes.data());
        win32::ByteReader r(bytes.data(), bytes.size());
        miniFat_.resize(bytes.size() / 4);
        for (std::uint32_t& e : miniFat_) e = r.U32();
    }

    // Decodes one directory entry from the bytes that Read loaded. The index must be below
    // entries_; Tree checks this for the links it follows.
    Entry ReadEntry(std::uint32_t index) {
        const std::size_t perSector = sectorSize_ / kEntrySize;
        const std::size_t from = (index % perSector) * kEntrySize;
        // Called for its check alone. Without it an entry past the end of the file would be
        // decoded from the zeros that ReadSectors put there.
        InFile(directory_[index / perSector], from, kEntrySize);
        const std::uint8_t* raw = dirBytes_.data() + index / perSector * sectorSize_ + from;
        win32::ByteReader r(raw, kEntrySize);
        Entry e;
        r.Seek(64);
        const std::uint16_t nameBytes = r.U16();
        e.type = static_cast<EntryType>(r.U8());
        r.U8();  // colour: readers do not rely on it
        e.left = r.U32();
        e.right = r.U32();
        e.child = r.U32();
        e.clsid = ReadGuid(r);
        e.stateBits = r.U32();
        e.created = U64(r);
        e.modified = U64(r);
        e.start = r.U32();
        e.size = U64(r);
        // A version 3 file has 32-bit stream sizes, so whatever stands in the upper half is
        // dropped.
        if (version3_) e.size &= 0xFFFFFFFFu;
        // Leaves before the name check, since an unused entry may have a name length of 0.
        if (e.type == EntryType::Unused) return e;
        // The length is in bytes and includes the terminator, so 2 stands for an empty name.
        if (nameBytes % 2 != 0 || nameBytes < 2 || nameBytes > 2 * (kMaxNameUnits + 1))
            Corrupt("directory entry " + std::to_string(index) + ": a name of " + std::to_string(nameBytes) +
                    " bytes (at most 64 with the terminator)");
        // Leaves out the terminator: a length of 6 gives a reader over 4 bytes and a loop that
        // takes 2 units.
        win32::ByteReader n(raw, nameBytes - 2u);
        for (std::size_t i = 0; i + 1 < nameBytes / 2u; ++i) e.name.push_back(static_cast<char16_t>(n.U16()));
        return e;
    }

    // A stream's bytes: left where they lie when they are one run of the
    // file, else copied.
    void StreamBytes(const Entry& e, StreamData& data) {
        if (e.size == 0) return;
        if (e.size < kMiniStreamCutoff) {
            // A size above the whole mini stream is refused before the chain is walked.
            if (e.size > miniSize_)
                Corrupt("stream \"" + Utf8(e.name) + "\" claims " + std::to_string(e.size) +
                        " bytes in a mini stream of " + std::to_string(miniSize_));
            // Each mini sector is owned once, so the streams read hold no
            // more than the mini stream.
            const std::size_t perSector = sectorSize_ / kMiniSectorSize;
            std::vector<std::uint32_t>& chain = miniScratch_;
            chain.clear();
            // Starts from miniRun_, because consecutive mini sectors are not adjacent in the file
            // when the container itself is scattered.
            bool run = miniRun_;
            std::size_t done = 0;
            // The size ends this walk, not an end marker. A chain that is too short leads to its
            // marker, which then fails the range test below.
            for (std::uint32_t s = e.start; done < e.size;) {
                if (s >= miniFat_.size() || s >= miniOwned_.size())
                    Corrupt("stream \"" + Utf8(e.name) + "\": mini sector " + std::to_string(s) +
                            " is beyond the mini stream");
                if (miniOwned_[s])
                    Corrupt("stream \"" + Utf8(e.name) + "\": mini sector " + std::to_string(s) +
                            " is used twice (a cycle or a shared chain)");
                miniOwned_[s] = 1;
                const std::size_t n = std::min<std::size_t>(kMiniSectorSize, static_cast<std::size_t>(e.size) - done);
                // Checks that the part of the mini sector in use is in the file. With 8 mini
                // sectors to a sector, number 19 lies in miniChain_[2] at byte 3 * 64 = 192.
                InFile(miniChain_[s / perSector], (s % perSector) * kMiniSectorSize, n);
                // chain.size() is the count before this sector is added, so the test asks whether
                // s is the next number after those already taken.
                run = run && s == e.start + chain.size();
                chain.push_back(s);
                done += n;
                s = miniFat_[s];
            }
            if (run) {
                // With the container starting at sector 7 and the stream at mini sector 3, the
                // bytes begin at 8 * 512 + 3 * 64 = 4288.
                Place(data, (std::uint64_t{miniChain_[0]} + 1) * sectorSize_ + std::uint64_t{e.start} * kMiniSectorSize,
                      e.size);
                return;
            }
            // The container is loaded at the first scattered stream and kept for later ones. It
            // may be read with a need of 0, as the loop above has checked each mini sector in use
            // against the file.
            if (miniBytes_.empty()) {
                miniBytes_.resize(miniChain_.size() * sectorSize_);
                ReadSectors(miniChain_, 0, miniBytes_.data());
            }
            std::string out(static_cast<std::size_t>(e.size), '\0');
            for (std::size_t k = 0; k < chain.size(); ++k) {
                // The last piece may be shorter: 150 bytes are copied as 64, 64 and 22.
                const std::size_t n = std::min<std::size_t>(kMiniSectorSize, out.size() - k * kMiniSectorSize);
                std::memcpy(out.data() + k * kMiniSectorSize, miniBytes_.data() + chain[k] * std::size_t{kMiniSectorSize}, n);
            }
            data.Assign(std::move(out));
            return;
        }
        if (e.size > Bytes())
            Corrupt("stream \"" + Utf8(e.name) + "\" claims " + std::to_string(e.size) + " bytes in a file of " +
                    std::to_string(Bytes()));
        const auto chain = Chain(e.start, "stream");
        // A chain longer than the size asks for is accepted; its spare sectors stay claimed by
        // this stream.
        if (chain.size() * sectorSize_ < e.size)
            Corrupt("stream \"" + Utf8(e.name) + "\": its chain of " + std::to_string(chain.size()) +
                    " sectors is shorter than its " + std::to_string(e.size) + " bytes");
        bool run = true;
        for (std::size_t i = 1; i < chain.size() && run; ++i) run = chain[i] == chain[0] + i;
        const std::uint64_t at = (std::uint64_t{chain[0]} + 1) * sectorSize_;
        // If the file ends inside the stream, the copying path below is taken, and ReadSectors
        // there reports the sector that is cut short.
        if (run && at <= size_ && e.size <= size_ - at) {
            Place(data, at, e.size);
            return;
        }
        // ReadSectors fills whole sectors, so the buffer is rounded up and trimmed afterwards:
        // 5000 bytes need 10 sectors, 5120 bytes, and are then cut back to 5000.
        std::string out(SectorsFor(e.size, sectorSize_) * sectorSize_, '\0');
        // Takes only the sectors that hold the stream's bytes, since a longer chain would be
        // written past the end of out.
        std::vector<std::uint32_t> used(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(SectorsFor(e.size, sectorSize_)));
        ReadSectors(used, e.size, reinterpret_cast<std::uint8_t*>(out.data()));
        out.resize(static_cast<std::size_t>(e.size));
        data.Assign(std::move(out));
    }

    // Reads the sibling tree from first into parent, storages below it too.
    void Tree(std::uint32_t first, Node& top) {
        // One entry still to be read. An explicit stack replaces recursion because a badly
        // balanced sibling tree can be as deep as the directory is long; depth counts nested
        // storages only.
        struct Pending {
            std::uint32_t entry;
            Node* parent;
            int depth;
        };
        std::vector<Pending> todo;
        if (first != kNoStream) todo.push_back({first, &top, 1});
        while (!todo.empty()) {
            const Pending p = todo.back();
            todo.pop_back();
            if (p.entry >= entries_)
                Corrupt("directory entry " + std::to_string(p.entry) + " is past the directory's " +
                        std::to_string(entries_));
            // Each entry is taken once, so the loop ends even when the links form a circle.
            if (visited_[p.entry])
                Corrupt("directory entry " + std::to_string(p.entry) + " is reached twice (a sibling loop)");
            visited_[p.entry] = 1;
            Entry e = ReadEntry(p.entry);
            if (e.type != EntryType::Storage && e.type != EntryType::Stream)
                Corrupt("directory entry " + std::to_string(p.entry) + " in a tree is neither a storage nor a stream");
            auto node = std::make_shared<Node>();
            node->storage = e.type == EntryType::Storage;
            node->clsid = e.clsid;
            node->stateBits = e.stateBits;
            node->created = e.created;
            node->modified = e.modified;
            node->parent = p.parent;
            if (!node->storage) StreamBytes(e, node->data);
            node->name = e.name;
            // Taken before node is moved into the map, which then owns it; the pointer stays good
            // for the children's parent link.
            Node* added = node.get();
            // The name is copied and not moved, because the message below still needs it.
            if (!p.parent->children.emplace(e.name, std::move(node)).second)
                Corrupt("the name \"" + Utf8(e.name) + "\" is used twice in one storage");
            if (e.left != kNoStream) todo.push_back({e.left, p.parent, p.depth});
            if (e.right != kNoStream) todo.push_back({e.right, p.parent, p.depth});
            if (added->storage && e.child != kNoStream) {
                // The top storage's children have depth 1, so an entry at depth 256 may be a
                // storage but may not have children.
                if (p.depth >= kMaxDepth) Corrupt("storages nested deeper than " + std::to_string(kMaxDepth));
                todo.push_back({e.child, added, p.depth + 1});
            }
        }
    }

    SharedSource source_;
    SharedImage image_;  // the source's bytes when it is an image
    std::uint64_t size_;
    bool version3_ = true;
    std::size_t sectorSize_ = 512;
    std::uint64_t sectors_ = 0;
    std::uint32_t fatSectors_ = 0, firstDirectory_ = 0, firstMiniFat_ = 0, firstDifat_ = 0;
    // In order: the sectors that hold the FAT, the links read from them, the directory's sectors,
    // and the links between mini sectors.
    std::vector<std::uint32_t> fatList_, fat_, directory_, miniFat_;
    // Flags with one byte for each sector, mini sector and directory entry, set when it is first
    // used.
    std::vector<std::uint8_t> owned_, miniOwned_, visited_;
    std::size_t entries_ = 0;
    std::vector<std::uint32_t> miniChain_;  // the mini stream's sectors
    bool miniRun_ = false;                  // ... consecutive
    std::uint64_t miniSize_ = 0;
    std::vector<std::uint8_t> dirBytes_, miniBytes_;  // the directory; the mini stream when needed
    // StreamBytes' list of mini sectors, kept here so that its memory is reused from one short
    // stream to the next.
    std::vector<std::uint32_t> miniScratch_;
};

// ---- Writer ---------------------------------------------------------------------

constexpr std::size_t kSector = 512;
// The writer makes version 3 files only, so a sector holds 512 / 4 = 128 links.
constexpr std::size_t kPerSector = kSector / 4;
constexpr std::size_t kEntriesPerSector = kSector / kEntrySize;

// A directory entry being planned; its place in the vector is its number in the file. The node is
// borrowed and must stay alive and unchanged until the writing is done.
struct OutEntry {
    const Node* node;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::uint8_t colour = 1;  // black
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

// The balanced tree over entries [lo, hi) (sorted by name) as siblings;
// its root. Nodes on the lowest level of a tree that is not full are red,
// all others black, which meets the red-black rules.
std::uint32_t BuildTree(std::vector<OutEntry>& out, std::uint32_t lo, std::uint32_t hi, int depth, int levels, bool full) {
    if (lo >= hi) return kNoStream;
    // Takes the lower middle, so the two halves differ by at most one entry. For entries 1 to 6
    // the root is 1 + 5 / 2 = 3, with 1 and 5 below it, and 2, 4 and 6 on the third level in red.
    const std::uint32_t mid = lo + (hi - lo - 1) / 2;
    out[mid].left = BuildTree(out, lo, mid, depth + 1, levels, full);
    out[mid].right = BuildTree(out, mid + 1, hi, depth + 1, levels, full);
    out[mid].colour = (!full && depth == levels) ? 0 : 1;
    return mid;
}

void PutU64(win32::ByteWriter& w, std::uint64_t v) {
    w.U32(static_cast<std::uint32_t>(v));
    w.U32(static_cast<std::uint32_t>(v >> 32));
}

void PutGuid(win32::ByteWriter& w, const GUID& g) {
    w.U32(g.Data1);
    w.U16(g.Data2);
    w.U16(g.Data3);
    w.Bytes(g.Data4, sizeof g.Data4);
}

// Writes the fields in the order in which ReadEntry takes them. A name may have at most 31 units,
// so that the zero padding of the 32-unit field also ends it. The root is written under its fixed
// name whatever its node is called.
void PutEntry(win32::ByteWriter& w, const OutEntry& e, bool root) {
    const Node& n = *e.node;
    const std::u16string_view name = root ? std::u16string_view(u"Root Entry") : std::u16string_view(n.name);
    for (std::size_t i = 0; i < 32; ++i) w.U16(i < name.size() ? name[i] : 0);
    w.U16(static_cast<std::uint16_t>((name.size() + 1) * 2));
    w.U8(static_cast<std::uint8_t>(root ? EntryType::Root : n.storage ? EntryType::Storage : EntryType::Stream));
    w.U8(e.colour);
    w.U32(e.left);
    w.U32(e.right);
    w.U32(e.child);
    PutGuid(w, n.clsid);
    w.U32(n.stateBits);
    PutU64(w, n.created);
    PutU64(w, n.modified);
    w.U32(e.start);
    PutU64(w, e.size);
}

// Takes up as many bytes as PutEntry: 66 + 2 + 12 + 48 = 128. The three links must say kNoStream,
// since 0 would name the root entry.
void PutUnusedEntry(win32::ByteWriter& w) {
    for (int i = 0; i < 33; ++i) w.U16(0);  // name and its length
    w.U16(0);                               // type, colour
    for (int i = 0; i < 3; ++i) w.U32(kNoStream);
    for (int i = 0; i < 16 + 4 + 16 + 4 + 8; ++i) w.U8(0);
}

}  // namespace

// Orders names by length first and then by upper-cased units, so "Z" comes before "aa", and "ab"
// equals "AB".
int CompareNames(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = Upper(a[i]), y = Upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Copies the tree below n, taking each child in the state that Published returns. The copy's own
// parent is not set; that is left to the caller.
std::shared_ptr<Node> DeepCopy(const Node& n) {
    auto copy = std::make_shared<Node>();
    copy->name = n.name;
    copy->storage = n.storage;
    copy->clsid = n.clsid;
    copy->stateBits = n.stateBits;
    copy->created = n.created;
    copy->modified = n.modified;
    copy->data = n.data;
    for (const auto& [name, child] : n.children) {
        auto c = DeepCopy(Published(*child));
        c->parent = copy.get();
        // The children come in map order, so each belongs at the end and the hint saves a search.
        copy->children.emplace_hint(copy->children.end(), name, std::move(c));
    }
    return copy;
}

// Marks the whole subtree, not just its top, so that anyone still holding a node deep inside can
// see that it is detached. The parent links are plain pointers and are cleared because they could
// outlive what they point to.
void Detach(Node& n) {
    n.detached = true;
    n.parent = nullptr;
    for (auto& [name, child] : n.children) Detach(*child);
}

// The bytes are left uninitialised to save a pass over them; whoever asks for an image must fill
// all of it.
std::shared_ptr<FileImage> FileImage::Make(std::size_t size) {
    auto image = std::make_shared<FileImage>();
    image->bytes = std::make_unique_for_overwrite<char[]>(size);
    image->size = size;
    return image;
}

namespace {

// Serves reads from an image and also offers the image itself, which lets Reader share stream
// bytes instead of copying them.
class ImageSource final : public ByteSource {
public:
    explicit ImageSource(SharedImage image) : image_(std::move(image)) {}
    std::uint64_t Size() const override { return image_->size; }
    HRESULT ReadAt(std::uint64_t offset, std::size_t size, void* out) const override {
        // Subtracts instead of adding, so a large offset plus size cannot wrap round and pass.
        if (offset > image_->size || size > image_->size - offset) return STG_E_READFAULT;
        if (size) std::memcpy(out, image_->bytes.get() + offset, size);
        return S_OK;
    }
    SharedImage Image() const override { return image_; }

private:
    SharedImage image_;
};

}  // namespace

SharedSource SourceOf(SharedImage image) { return std::make_shared<ImageSource>(std::move(image)); }

// For bytes in memory the range is not checked here: at + n must not exceed the stream's size. A
// stream left in a file goes to the source, with offset_ added.
HRESULT StreamData::Read(std::size_t at, std::size_t n, void* out) const {
    if (n == 0) return S_OK;
    if (kind_ == Kind::File) return source_->ReadAt(offset_ + at, n, out);
    std::memcpy(out, Memory() + at, n);
    return S_OK;
}

// Turns a shared or file-backed stream into one with its own bytes and points out at them. The
// bytes are gathered in a temporary first, so a failed read or allocation leaves the stream as it
// was; out is of use only on S_OK.
HRESULT StreamData::Own(std::string*& out) {
    out = &own_;
    if (kind_ == Kind::Own) return S_OK;
    try {
        std::string bytes(size_, '\0');
        const HRESULT hr = Read(0, size_, bytes.data());
        if (FAILED(hr)) return hr;
        Assign(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

// keep is whatever owns the memory at at, and holding it keeps that memory alive. The old source
// and bytes are let go, as only one kind of storage is in force at a time.
void StreamData::Share(std::shared_ptr<const void> keep, const char* at, std::size_t size) {
    kind_ = Kind::Shared;
    keep_ = std::move(keep);
    source_.reset();
    at_ = at;
    size_ = size;
    own_.clear();
}

void StreamData::Refer(SharedSource source, std::uint64_t offset, std::size_t size) {
    kind_ = Kind::File;
    keep_.reset();
    source_ = std::move(source);
    at_ = nullptr;
    offset_ = offset;
    size_ = size;
    own_.clear();
}

void StreamData::Assign(std::string bytes) {
    kind_ = Kind::Own;
    keep_.reset();
    source_.reset();
    at_ = nullptr;
    own_ = std::move(bytes);
}

// root is assigned only when the whole file has been read, so a failure leaves the caller's tree
// untouched. why is set only on failure.
HRESULT ReadCompoundFile(const SharedSource& source, std::shared_ptr<Node>& root, std::string& why) {
    try {
        root = Reader(source).Read();
        return S_OK;
    } catch (const Damage& d) {
        why = d.why;
        return d.hr;
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// Works out the complete layout first and then writes the file from front to back, so the sink
// never has to seek. The start numbers are fixed before any byte is written, so the later loops
// must visit the streams in the same order as the planning did. After a failure the sink may hold
// part of a file.
HRESULT WriteCompoundFile(const Node& top, ByteSink& sink) {
    const Node& root = Published(top);
    // Entries: the root, then each storage's children in name order, so
    // that every sibling tree is a run of consecutive entries.
    std::vector<OutEntry> out;
    out.push_back({&root});
    // out grows during the loop, so it is walked by index; n refers to the node and not to the
    // vector's element, and stays valid when the vector moves.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Node& n = *out[i].node;
        if (!n.storage || n.children.empty()) continue;
        const auto lo = static_cast<std::uint32_t>(out.size());
        for (const auto& [name, child] : n.children) out.push_back({&Published(*child)});
        const auto hi = static_cast<std::uint32_t>(out.size());
        const std::uint32_t count = hi - lo;
        // Finds the smallest number of levels that holds count entries: 6 need 3. The tree is full
        // when count + 1 is a power of two, as with 7; then no entry needs to be red.
        int levels = 0;
        while ((std::uint64_t{1} << levels) <= count) ++levels;
        const bool full = ((count + 1) & count) == 0;
        out[i].child = BuildTree(out, lo, hi, 1, levels, full);
    }
    if (out.size() > kMaxRegularSector) return STG_E_DOCFILETOOLARGE;

    // Mini sectors for the short streams, sectors for the others.
    std::uint64_t miniSectors = 0, streamSectors = 0;
    for (OutEntry& e : out) {
        const Node& n = *e.node;
        if (n.storage) {
            e.start = 0;
            continue;
        }
        e.size = n.data.size();
        // Keeps sizes within the 32 bits that a version 3 reader looks at.
        if (e.size >= 0xFFFFFFFFull) return STG_E_DOCFILETOOLARGE;
        // An empty stream takes no sector and keeps kEndOfChain as its start.
        if (e.size == 0) continue;
        if (e.size < kMiniStreamCutoff) {
            // The start is the number of mini sectors handed out so far, so streams of 100 and 10
            // bytes start at 0 and 2.
            e.start = static_cast<std::uint32_t>(miniSectors);
            miniSectors += SectorsFor(e.size, kMiniSectorSize);
        } else {
            streamSectors += SectorsFor(e.size, kSector);
        }
    }
    const std::uint64_t miniBytes = miniSectors * kMiniSectorSize;
    const std::uint64_t dirSectors = SectorsFor(out.size(), kEntriesPerSector);
    const std::uint64_t miniFatSectors = SectorsFor(miniSectors, kPerSector);
    const std::uint64_t containerSectors = SectorsFor(miniBytes, kSector);
    const std::uint64_t others = dirSectors + miniFatSectors + containerSectors + streamSectors;
    std::uint64_t fatSectors = SectorsFor(others, kPerSector), difatSectors = 0;
    // The FAT also has to describe its own sectors and the DIFAT's, so it may have to grow. With
    // 1020 other sectors, 8 FAT sectors give 1024 links but 1028 are needed; 9 give 1152, enough
    // for 1029.
    for (;; ++fatSectors) {
        difatSectors = fatSectors > kHeaderFatSlots ? SectorsFor(fatSectors - kHeaderFatSlots, kPerSector - 1) : 0;
        if (fatSectors * kPerSector >= others + fatSectors + difatSectors) break;
    }
    const std::uint64_t total = fatSectors + difatSectors + others;
    if (total > kMaxRegularSector || miniSectors > kMaxRegularSector) return STG_E_DOCFILETOOLARGE;

    // Sectors in order: FAT, DIFAT, directory, mini-FAT, mini stream, streams.
    const auto first = [](std::uint64_t s) { return static_cast<std::uint32_t>(s); };
    const std::uint64_t difatAt = fatSectors, dirAt = difatAt + difatSectors, miniFatAt = dirAt + dirSectors;
    const std::uint64_t containerAt = miniFatAt + miniFatSectors;
    std::uint64_t next = containerAt + containerSectors;
    // The root entry carries the mini stream's place and size, replacing the 0 that storages were
    // given above.
    out[0].start = containerSectors ? first(containerAt) : kEndOfChain;
    out[0].size = miniBytes;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> chains;  // first sector, count
    chains.reserve(out.size() + 3);
    chains.push_back({dirAt, dirSectors});
    chains.push_back({miniFatAt, miniFatSectors});
    chains.push_back({containerAt, containerSectors});
    std::vector<const OutEntry*> big;
    for (OutEntry& e : out) {
        if (e.node->storage || e.size < kMiniStreamCutoff) continue;
        // The long streams get their sectors here, in the order in which big later writes them.
        // out no longer grows, so the pointers kept in big stay valid.
        e.start = first(next);
        const std::uint64_t n = SectorsFor(e.size, kSector);
        chains.push_back({next, n});
        big.push_back(&e);
        next += n;
    }

    try {
        // The tables through the byte writer, then the streams' bytes as
        // they are, each padded to its unit; the file comes out in order.
        HRESULT hr = sink.Begin((total + 1) * kSector);
        if (FAILED(hr)) return hr;
        static constexpr char kZeros[kSector] = {};
        const auto put = [&](const win32::ByteWriter& w) { return sink.Put(w.Data().data(), w.Size()); };
        win32::ByteWriter h;
        // These fields must stand at the offsets that Header reads, such as the FAT sector count
        // at 44.
        h.Bytes(kSignature, sizeof kSignature);
        for (int i = 0; i < 16; ++i) h.U8(0);
        h.U16(0x003E);
        h.U16(3);
        h.U16(0xFFFE);
        h.U16(9);
        h.U16(6);
        for (int i = 0; i < 6; ++i) h.U8(0);
        h.U32(0);
        h.U32(first(fatSectors));
        h.U32(first(dirAt));
        h.U32(0);
        h.U32(kMiniStreamCutoff);
        h.U32(miniFatSectors ? first(miniFatAt) : kEndOfChain);
        h.U32(first(miniFatSectors));
        h.U32(difatSectors ? first(difatAt) : kEndOfChain);
        h.U32(first(difatSectors));
        // The fields above fill 76 bytes and the 109 slots another 436, which makes exactly 512.
        // Slots without a FAT sector are marked free.
        for (std::size_t i = 0; i < kHeaderFatSlots; ++i) h.U32(i < fatSectors ? first(i) : kFreeSect);
        if (FAILED(hr = put(h))) return hr;

        // Starts with all links free, so those past the file's last sector need no further step.
        std::vector<std::uint32_t> fat(fatSectors * kPerSector, kFreeSect);
        for (std::uint64_t s = 0; s < fatSectors; ++s) fat[s] = kFatSect;
        for (std::uint64_t s = difatAt; s < dirAt; ++s) fat[s] = kDifSect;
        for (const auto& [at, n] : chains) {
            // For a chain of 3 sectors at 10 this sets 10 to 11, 11 to 12, and 12 to the end
            // marker. An empty chain sets nothing.
            for (std::uint64_t k = 0; k < n; ++k) fat[at + k] = k + 1 < n ? first(at + k + 1) : kEndOfChain;
        }
        win32::ByteWriter f;
        for (std::uint32_t v : fat) f.U32(v);
        if (FAILED(hr = put(f))) return hr;

        // DIFAT: the FAT sectors past the header's.
        win32::ByteWriter d;
        for (std::uint64_t k = 0; k < difatSectors; ++k) {
            for (std::size_t i = 0; i + 1 < kPerSector; ++i) {
                // Carries on where the header stops: the first DIFAT sector names FAT sectors 109
                // to 235, and the second starts at 236.
                const std::uint64_t s = kHeaderFatSlots + k * (kPerSector - 1) + i;
                d.U32(s < fatSectors ? first(s) : kFreeSect);
            }
            d.U32(k + 1 < difatSectors ? first(difatAt + k + 1) : kEndOfChain);
        }
        if (FAILED(hr = put(d))) return hr;

        win32::ByteWriter dir;
        for (std::size_t i = 0; i < out.size(); ++i) PutEntry(dir, out[i], i == 0);
        // Fills the last directory sector: with 4 entries to a sector, 6 entries are followed by 2
        // unused ones.
        for (std::size_t i = out.size(); i % kEntriesPerSector != 0; ++i) PutUnusedEntry(dir);
        if (FAILED(hr = put(dir))) return hr;

        std::vector<std::uint32_t> miniFat(miniFatSectors * kPerSector, kFreeSect);
        for (const OutEntry& e : out) {
            if (e.node->storage || e.size == 0 || e.size >= kMiniStreamCutoff) continue;
            const std::uint64_t n = SectorsFor(e.size, kMiniSectorSize);
            // These links count mini sectors from the start of the mini stream, not sectors of the
            // file.
            for (std::uint64_t k = 0; k < n; ++k) miniFat[e.start + k] = k + 1 < n ? first(e.start + k + 1) : kEndOfChain;
        }
        win32::ByteWriter m;
        for (std::uint32_t v : miniFat) m.U32(v);
        if (FAILED(hr = put(m))) return hr;

        // A stream's bytes, from memory or in pieces from the file it was
        // read from, then zeros to the end of its last unit.
        std::vector<char> piece;
        const auto stream = [&](const StreamData& data, std::size_t unit) {
            HRESULT r = S_OK;
            if (data.Memory()) {
                r = sink.Put(data.Memory(), data.size());
            } else {
                // piece is resized inside the body, so the step adds the size just written. Pieces
                // of at most 1 MiB keep a large stream from being loaded whole.
                for (std::size_t at = 0; at < data.size() && SUCCEEDED(r); at += piece.size()) {
                    piece.resize(std::min<std::size_t>(data.size() - at, 1u << 20));
                    if (SUCCEEDED(r = data.Read(at, piece.size(), piece.data()))) r = sink.Put(piece.data(), piece.size());
                }
            }
            // For 100 bytes and a unit of 64 the tail is 36, so 28 zeros follow. A stream that
            // ends on a unit boundary gets none.
            const std::size_t tail = data.size() % unit;
            return FAILED(r) || tail == 0 ? r : sink.Put(kZeros, unit - tail);
        };
        // Must pick the same streams in the same order as the loop that handed out mini sectors,
        // or their start numbers would point at other streams' bytes.
        for (const OutEntry& e : out) {
            if (e.node->storage || e.size == 0 || e.size >= kMiniStreamCutoff) continue;
            if (FAILED(hr = stream(e.node->data, kMiniSectorSize))) return hr;
        }
        // Fills the container's last sector: 640 bytes of mini stream take 2 sectors, so 6 mini
        // sectors of zeros follow.
        for (std::uint64_t at = miniBytes; at < containerSectors * kSector; at += kMiniSectorSize)
            if (FAILED(hr = sink.Put(kZeros, kMiniSectorSize))) return hr;
        for (const OutEntry* e : big)
            if (FAILED(hr = stream(e->node->data, kSector))) return hr;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

namespace {

// Collects the written file in memory. Begin must come before Put and Done, which both use the
// image that it makes.
class ImageSink final : public ByteSink {
public:
    HRESULT Begin(std::uint64_t size) override {
        image_ = FileImage::Make(static_cast<std::size_t>(size));
        return S_OK;
    }
    HRESULT Put(const void* bytes, std::size_t size) override {
        // Refuses bytes beyond the size given to Begin, so a wrong layout shows up as an error and
        // not as a write past the buffer.
        if (size > image_->size - at_) return STG_E_WRITEFAULT;
        if (size) std::memcpy(image_->bytes.get() + at_, bytes, size);
        at_ += size;
        return S_OK;
    }
    // Hands the image over only when every byte has been filled, since Make leaves the memory
    // uninitialised. A successful call moves it out, so Done can be called only once.
    std::shared_ptr<FileImage> Done() { return at_ == image_->size ? std::move(image_) : nullptr; }

private:
    std::shared_ptr<FileImage> image_;
    std::size_t at_ = 0;
};

}  // namespace

// Writes to memory through the sink version above. If that fails, image keeps its old value.
HRESULT WriteCompoundFile(const Node& root, SharedImage& image) {
    ImageSink sink;
    const HRESULT hr = WriteCompoundFile(root, sink);
    if (FAILED(hr)) return hr;
    image = sink.Done();
    return image ? S_OK : STG_E_WRITEFAULT;
}

}  // namespace com::detail
