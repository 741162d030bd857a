// Disk-based B-tree of text keys with 32-bit values, one tree per section of
// a storage file (storage.h), pages coded as in page_utils.h and cached
// decoded in a pool bounded in bytes: the least recently used unpinned page
// is written back (when changed) and dropped to make room, and read again
// when next needed. A search keeps the leaves it reads in their coded form
// and searches them in that, decoding a leaf only when a cursor moves on from
// it or an insert changes it; a leaf not in the pool that the storage file
// maps (storage.h) is searched where it is mapped, without entering the pool.
//
// Inserts wait in a buffer and go into the tree in key order (equal keys in
// their insertion order) when it holds four times the bytes of the storage
// file (at least kMinBatchBytes, at most kInsertBufferBytes), and before any
// read or close; the buffer counts against the pool's bound. Its size does
// not depend on the bound, so the file written does not either.
//
// Leaf entries carry the caller's values; internal entries the page numbers
// of their children, under a key that is never above any key below it. Equal
// keys are kept in insertion order. Entries are never deleted.
//
// Every public operation takes the tree's lock. A cursor pins one page per
// level; walk a tree with one cursor at a time and close it before
// inserting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/index/page_utils.h"
#include "engine/index/storage.h"
#include "platform/win32/types.h"

namespace kvodb_index {

// A key text: its parts, each ended by a zero byte (text holds L + 1 bytes).
// An empty text stands for a key whose parts are all empty.
struct key_string_t {
    std::vector<std::uint8_t> text;
    std::uint32_t L() const { return text.empty() ? 0 : static_cast<std::uint32_t>(text.size() - 1); }
};

class BTreeBase;

struct BTreeCursor {
    static constexpr int kMaxLevels = 32;
    struct Level {
        std::uint32_t page = 0;
        Page* object = nullptr;
        std::uint32_t index = 0;
        bool coded = false;  // the leaf's page pinned in its coded form (object null)
        bool loose = false;  // coded, searched in a span read for it: nothing pinned
        bool Pins() const { return object != nullptr || (coded && !loose); }
    };
    BTreeBase* tree = nullptr;
    int depth = 0;
    Level level[kMaxLevels];
    // The entry of a leaf that a search read in its coded form.
    Page::Found found;
};

class BTreeBase {
public:
    // Opens (or creates) the storage file and the section of the index: by
    // name, created with class (classArg << 16) + 257 when missing (a section
    // of another class leaves the tree failed); with no name the storage's
    // only user section, whatever its class, or else the section
    // "_dummy_index_name_". parts: zero bytes per key.
    // poolBytes: memory of the decoded pages held (at least kMinPoolBytes).
    // Pages pinned by cursors and by an insertion in progress stay above it.
    BTreeBase(const WCHAR* path, const WCHAR* indexName, std::uint32_t classArg, int parts,
              std::size_t poolBytes = kDefaultPoolBytes);
    static constexpr std::size_t kDefaultPoolBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMinPoolBytes = std::size_t{256} << 10;
    static constexpr std::size_t kInsertBufferBytes = std::size_t{32} << 20;
    static constexpr std::size_t kMinBatchBytes = std::size_t{1} << 20;
    virtual ~BTreeBase();
    BTreeBase(const BTreeBase&) = delete;
    BTreeBase& operator=(const BTreeBase&) = delete;

    virtual int GetPartCount() const { return m_parts; }

    // True when the storage file or the section could not be opened or
    // made, or a page could not be read, decoded or written since then
    // (lasting), or when the last Insert, First or Next found every buffer
    // pinned while the pool was full (that operation alone failed).
    bool Failed() const;
    std::uint32_t SectionClass() const;

    // 0 inserted (or buffered); negative on failure, also of the buffered
    // inserts this one made go into the tree. A key text that is not exactly
    // the tree's parts, each ended by a zero byte, is refused (-1) and the
    // tree stays usable.
    int Insert(const key_string_t& key, std::uint32_t value);
    // First entry; creates the cursor when *cursor is null. False at the end
    // of the tree and on failure (then Failed() is true); the cursor is then
    // released and *cursor cleared.
    bool First(key_string_t* key, std::uint32_t* value, BTreeCursor** cursor);
    // With a cursor: the entry after its current one. With *cursor null:
    // the first entry whose key is not below *key. As First for the end.
    bool Next(key_string_t* key, std::uint32_t* value, BTreeCursor** cursor);
    int CloseCursor(BTreeCursor** cursor);

    // Writes every dirty page and releases the storage file, committing it
    // when this was its last holder. 0 on success, negative when a write or
    // the commit failed. The destructor closes a tree not closed before.
    int Close();

protected:
    // The name of the tree's section (empty without one).
    std::u16string SectionName() const;
    // Sets the parts of every key before the first page is loaded.
    void SetPartCount(int parts);
    void MarkFailed();
    bool WellFormed(const key_string_t& key) const;
    const std::uint8_t* Normalize(const key_string_t& key, std::uint32_t* length,
                                  std::vector<std::uint8_t>* scratch) const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // A loaded page; addr 0 marks a slot on the free list. Loaded slots form
    // a list from the most (m_newest) to the least recently used (m_oldest).
    // A leaf held coded has no page: its coded bytes and eight zeros, and
    // the marks that searches in it left.
    struct Buffer {
        std::unique_ptr<Page> page;
        std::vector<std::uint8_t> coded;
        std::vector<Page::Mark> marks;
        std::uint32_t addr = 0;
        int pins = 0;
        bool dirty = false;
        std::size_t charge = 0;  // bytes counted in m_held
        std::uint32_t newer = kNone, older = kNone;
        std::uint64_t used = 0;  // m_uses when last moved to the front
    };
    struct Separator {
        std::vector<std::uint8_t> key;
        std::uint32_t page = 0;
    };
    // A buffered insert: the key at offset in m_pendingBytes; head holds its
    // first eight bytes (zeros past the end) as a big-endian number.
    struct Pending {
        std::uint64_t head;
        std::uint32_t offset, length, value;
    };

    bool LoadRoot();
    bool Trim(std::size_t bound);  // drops unpinned pages, oldest first, while the pool holds bound or more
    std::uint32_t FreeBuffer();  // an empty slot after dropping old pages beyond the bound; kNone
    Buffer* Place(std::uint32_t page);  // a slot for that page, pinned once and entered
    void Link(std::uint32_t slot);
    void Unlink(std::uint32_t slot);
    void Recharge(Buffer& b);
    Buffer& Touch(std::uint32_t idx);  // pins a slot (hash index) as the most recently used
    Page* GetPage(std::uint32_t page);
    Buffer* GetCoded(std::uint32_t page);  // pinned, coded unless already decoded
    Page* NewPage(std::uint32_t* page);
    int Unpin(std::uint32_t page, bool dirty);
    int Evict(Buffer& b);
    int FlushAll();
    std::size_t PageBound() const;  // the pool's room for pages beside the buffer
    int ApplyPending(bool release);  // release: give the buffer's memory back
    int InsertOne(const std::uint8_t* key, std::uint32_t len, std::uint32_t value);
    int InsertInto(Page* page, std::uint32_t pageNo, const std::uint8_t* key, std::uint32_t len,
                   std::uint32_t value, Separator* out);
    int CheckSplit(Page* page, std::uint32_t pageNo, Separator* out);
    bool Hold(BTreeCursor::Level& slot, std::uint32_t page);  // the slot pins that page
    bool Descend(BTreeCursor* c, int level, std::uint32_t page);
    BTreeCursor* Begin(BTreeCursor** cursor);
    bool SeekLower(BTreeCursor* c, int level, std::uint32_t page, const std::uint8_t* key, std::uint32_t len);
    bool Deliver(BTreeCursor* c, key_string_t* key, std::uint32_t* value);
    void Release(BTreeCursor** cursor);
    bool Fail();

    mutable std::mutex m_lock;
    int m_parts;
    storage* m_storage = nullptr;
    section_t* m_section = nullptr;
    bool m_failed = false;
    bool m_exhausted = false;
    bool m_closed = false;
    std::uint32_t m_root = 0;
    Page* m_rootPage = nullptr;
    int m_height = 0;
    std::deque<Buffer> m_buffers;
    std::vector<std::uint32_t> m_freeSlots;
    std::uint32_t m_newest = kNone, m_oldest = kNone;
    std::uint64_t m_uses = 0;  // pages touched
    std::size_t m_bound;
    std::size_t m_held = 0;
    // Pool slot + 1 of each page number, 0 when the page is not loaded
    // (counted in m_held).
    std::vector<std::uint32_t> m_slotOf;
    std::uint32_t SlotOf(std::uint32_t page) const { return page < m_slotOf.size() ? m_slotOf[page] : 0; }
    std::vector<Pending> m_pending;
    std::vector<std::uint8_t> m_pendingBytes;
    std::size_t m_buffered = 0;  // the most the buffer held since it took its memory
    // Some marks (kKeptEvery-th by entry) of coded leaves dropped from the
    // pool, with the bytes before their bit stream and their length, by page
    // number, while they take at most a third of the bound (counted in
    // m_held); a leaf decoded loses them. The next search of such a leaf
    // reads only the part of its stream between two marks around the key.
    struct Kept {
        std::vector<Page::Mark> marks;
        std::vector<std::uint8_t> head;
        std::uint32_t length = 0;
        std::size_t Bytes() const { return marks.capacity() * sizeof(Page::Mark) + head.capacity(); }
    };
    std::vector<Kept> m_kept;
    std::size_t m_keptBytes = 0;
    std::vector<std::uint8_t> m_span;  // a kept leaf's head and a span of its stream
    void Forget(std::uint32_t page);
    // 1 found (in c->found), 0 when the span cannot settle it, -1 on a failed read.
    int SeekSpan(std::uint32_t page, const std::uint8_t* key, std::uint32_t len, Page::Found* found);
    // A leaf not in the pool searched where the storage maps it, its marks
    // kept as above while they take at most half the bound; 1 found, 0 when
    // it is not mapped or the search fails.
    int SeekMapped(std::uint32_t page, const std::uint8_t* key, std::uint32_t len, Page::Found* found);
    std::vector<std::uint8_t> m_coded;  // a page being written back
    std::vector<std::uint8_t> m_spareCoded;  // the bytes of a leaf held coded that left the pool
    std::unique_ptr<BTreeCursor> m_spare;  // a released cursor, reused by the next one
};

// A tree of one-part text keys.
class BTreeEntryString : public BTreeBase {
public:
    BTreeEntryString(const WCHAR* path, const WCHAR* indexName, std::size_t poolBytes = kDefaultPoolBytes)
        : BTreeBase(path, indexName, 1, 1, poolBytes) {}
};

}  // namespace kvodb_index
