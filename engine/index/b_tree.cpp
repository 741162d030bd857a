/*
 * Keeps sorted keys with 32-bit values in the pages of one storage section, behind a
 * memory-bounded page pool. Insert collects entries in a buffer; ApplyPending sorts them and
 * inserts them one by one from the root, splitting pages on the way back up. First and Next apply
 * that buffer before they read, then walk with a cursor that holds one page per level. Leaves can
 * be searched in their coded form without being decoded, with marks that shorten later searches.
 * Public methods take m_lock and the internal ones rely on it being held; m_held must follow every
 * change in the memory charged.
 */
#include "engine/index/b_tree.h"

#include <algorithm>
#include <cstring>

#include "engine/core/io/Coding.h"

namespace kvodb_index {

namespace {
constexpr std::uint32_t kClassLow = 257;  // the two low bytes 01 01 of a tree's section class
constexpr std::size_t kCodedTail = 8;              // zeros after a coded page, for word reads
constexpr std::uint32_t kKeptEvery = 2;            // marks of a dropped leaf: every second
}

BTreeBase::BTreeBase(const WCHAR* path, const WCHAR* indexName, std::uint32_t classArg, int parts,
                     std::size_t poolBytes)
    : m_parts(parts < 1 ? 1 : parts), m_bound(std::max(poolBytes, kMinPoolBytes)) {
    std::lock_guard<std::mutex> g(m_lock);
    m_storage = storage_open(path);
    if (m_storage == nullptr || storage_failed(m_storage)) {
        m_failed = true;
        return;
    }
    // The argument fills the two high bytes: an argument of 2 * 256 + 7 gives 0x02070101.
    const std::uint32_t cls = (classArg << 16) + kClassLow;
    const WCHAR* name = indexName;
    // Without a name an existing section is taken whatever its class, and its name and class can
    // be read afterwards. The fixed name serves when there is none.
    if (name == nullptr) {
        m_section = storage_find_section(m_storage, nullptr);
        if (m_section == nullptr) name = u"_dummy_index_name_";
    }
    if (m_section == nullptr) {
        m_section = storage_find_section(m_storage, name);
        if (m_section == nullptr) m_section = storage_create_section(m_storage, cls, name);
        // A section of another kind of tree is not this tree's.
        if (m_section != nullptr && m_section->class_ != cls) m_section = nullptr;
    }
    if (m_section == nullptr) {
        m_failed = true;
        return;
    }
    // The root's page number is remembered here, but the page itself is not read until LoadRoot.
    m_root = section_first_page(m_section);
}

BTreeBase::~BTreeBase() { Close(); }

bool BTreeBase::Failed() const {
    std::lock_guard<std::mutex> g(m_lock);
    // m_exhausted is cleared by the next Insert, First or Next, while m_failed stays set.
    return m_failed || m_exhausted;
}

std::uint32_t BTreeBase::SectionClass() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_section != nullptr ? m_section->class_ : 0;
}

std::u16string BTreeBase::SectionName() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_section != nullptr ? m_section->name : std::u16string();
}

void BTreeBase::SetPartCount(int parts) {
    std::lock_guard<std::mutex> g(m_lock);
    // Each page object is built with this count, so it has to be right before the first page is
    // loaded.
    m_parts = parts < 1 ? 1 : parts;
}

void BTreeBase::MarkFailed() {
    std::lock_guard<std::mutex> g(m_lock);
    m_failed = true;
}

bool BTreeBase::Fail() {
    // For callers that already hold m_lock; MarkFailed locks it again and would deadlock there.
    m_failed = true;
    return false;
}

int BTreeBase::Close() {
    std::lock_guard<std::mutex> g(m_lock);
    // A repeated call, such as the destructor's after an explicit Close, repeats the first result
    // and does no work.
    if (m_closed) return m_failed ? -1 : 0;
    m_closed = true;
    // The order matters: buffered inserts change pages, the flush writes those pages, and the
    // storage must still be open for both. m_closed is already set, so eviction keeps no marks of
    // the leaves it drops.
    int result = ApplyPending(true);
    m_pending.clear();
    if (FlushAll() != 0) result = -1;
    std::vector<Kept>().swap(m_kept);
    if (m_storage != nullptr && storage_close(&m_storage) != 0) result = -1;
    std::vector<std::uint32_t>().swap(m_slotOf);
    if (result != 0) m_failed = true;
    return m_failed ? -1 : 0;
}

// ---- buffer pool ----------------------------------------------------------------

int BTreeBase::Evict(Buffer& b) {
    // Address 0 marks a free slot, which lets FlushAll walk over all slots.
    if (b.addr == 0) return 0;
    int result = 0;
    if (b.dirty) {
        b.page->Save(&m_coded);
        // A page that does not fit or cannot be written yields -1, yet the buffer is released all
        // the same; Trim and Close turn the result into a failed tree.
        if (m_coded.size() > PAGE_BUFLEN ||
            section_write_page(m_section, b.addr, m_coded.data(), static_cast<std::uint32_t>(m_coded.size())) != 0)
            result = -1;
    }
    // m_slotOf stores the slot plus one, so that 0 can mean the page is not in the pool.
    const std::uint32_t slot = m_slotOf[b.addr] - 1;
    m_slotOf[b.addr] = 0;
    Unlink(slot);
    m_held -= b.charge;
    // Only a leaf still in coded form has marks worth keeping, and it needs two, since every
    // second one is kept. The old kept entry is dropped first so its bytes are not counted twice.
    if (b.page == nullptr && b.marks.size() >= kKeptEvery && !m_closed) {
        // The next search of this leaf starts near its key.
        Forget(b.addr);
        CodedHead head;
        const auto length = static_cast<std::uint32_t>(b.coded.size() - kCodedTail);
        const bool sound = ReadCodedHead(b.coded.data(), length, &head) && head.count > 0;
        // Predicts the size before anything is copied. With marks up to entry 5 * kMarkEvery - 1
        // the division gives 2 kept marks, those ending at 2 and 4 times kMarkEvery.
        const std::size_t bytes =
            (b.marks.back().index + 1) / (kKeptEvery * Page::kMarkEvery) * sizeof(Page::Mark) + head.stream;
        if (sound && m_keptBytes + bytes <= m_bound / 3) {
            // The table is indexed by page number, so a high page number can enlarge it; its
            // growth is charged to both counters.
            if (m_kept.size() <= b.addr) {
                const std::size_t before = m_kept.capacity();
                m_kept.resize(b.addr + std::size_t{1});
                const std::size_t grown = (m_kept.capacity() - before) * sizeof(m_kept[0]);
                m_keptBytes += grown;
                m_held += grown;
            }
            Kept& kept = m_kept[b.addr];
            kept.marks.reserve((bytes - head.stream) / sizeof(Page::Mark));
            for (const Page::Mark& mark : b.marks)
                if ((mark.index + 1) % (kKeptEvery * Page::kMarkEvery) == 0) kept.marks.push_back(mark);
            kept.head.assign(b.coded.begin(), b.coded.begin() + head.stream);
            kept.length = length;
            m_keptBytes += kept.Bytes();
            m_held += kept.Bytes();
        }
    }
    if (m_spareCoded.capacity() == 0) m_spareCoded = std::move(b.coded);  // for the next leaf read coded
    // Resetting sets the address to 0, which marks the slot free. The links and the charge were
    // settled above and would be lost after this.
    b = Buffer{};
    m_freeSlots.push_back(slot);
    return result;
}

void BTreeBase::Forget(std::uint32_t page) {
    // A length of 0 marks an entry with nothing kept, so it has no bytes to give back.
    if (page >= m_kept.size() || m_kept[page].length == 0) return;
    const std::size_t bytes = m_kept[page].Bytes();
    m_keptBytes -= bytes;
    m_held -= bytes;
    m_kept[page] = Kept{};
}

int BTreeBase::SeekSpan(std::uint32_t page, const std::uint8_t* key, std::uint32_t len, Page::Found* found) {
    // Returns 1 when the span settles the search, 0 when the whole leaf has to be searched
    // instead, and -1 when the read fails.
    Kept& kept = m_kept[page];
    PrefetchBytes(kept.marks.data(), kept.marks.size() * sizeof(Page::Mark));
    PrefetchBytes(kept.head.data(), kept.head.size());
    const std::uint64_t keyHead = KeyHead(key, len);
    const auto stream = static_cast<std::uint32_t>(kept.head.size());
    // From the last mark below the key (where the search starts) to the end
    // of the first entry whose head is above the key's (the answer is there
    // or before it).
    const auto lo = std::partition_point(kept.marks.begin(), kept.marks.end(),
                                         [keyHead](const Page::Mark& k) { return k.head < keyHead; });
    const auto hi = std::partition_point(lo, kept.marks.end(),
                                         [keyHead](const Page::Mark& k) { return k.head <= keyHead; });
    // Mark positions count bits from the start of the stream. The start is rounded down and the
    // end up to whole bytes: bit 1001 starts a read at byte 125 and ends one at byte 126.
    const std::uint32_t from = stream + (lo == kept.marks.begin() ? 0 : lo[-1].next / 8);
    const std::uint32_t to = hi == kept.marks.end() ? kept.length : std::min(kept.length, stream + (hi->next + 7) / 8);
    if (from >= to) return 0;
    if (m_span.size() < PAGE_BUFLEN + kCodedTail) m_span.resize(PAGE_BUFLEN + kCodedTail);
    // Head and span are placed at their own offsets in the page, so the bit positions stay valid;
    // the gap between them is not filled.
    std::memcpy(m_span.data(), kept.head.data(), stream);
    if (section_read_span(m_section, page, from, to - from, m_span.data() + from) != 0) return -1;
    std::memset(m_span.data() + to, 0, kCodedTail);
    // Cut at the span's end: an entry reaching past it makes the search
    // fail, never answer, so only a whole entry read in the span answers.
    const std::size_t before = kept.Bytes();
    // The search may add marks to the kept list, so its size is taken before and after and the
    // difference is charged.
    const bool settled = Page::SeekCoded(m_span.data(), to, m_parts, key, len, found, &kept.marks);
    m_keptBytes = m_keptBytes - before + kept.Bytes();
    m_held = m_held - before + kept.Bytes();
    return settled ? 1 : 0;
}

int BTreeBase::SeekMapped(std::uint32_t page, const std::uint8_t* key, std::uint32_t len, Page::Found* found) {
    std::uint32_t length = 0;
    const std::uint8_t* data = section_view_page(m_section, page, &length);
    // With no view of the page the result is 0, and SeekLower goes on to its other ways of reading
    // the leaf.
    if (data == nullptr) return 0;
    // The search reads words up to eight bytes past the page's length, which
    // must be zeros; the file's zeros after its data serve unless the page is
    // (nearly) full or damaged there.
    if (length + kCodedTail > PAGE_BUFLEN || decore::LoadUInt64(data + length) != 0) {
        if (m_span.size() < PAGE_BUFLEN + kCodedTail) m_span.resize(PAGE_BUFLEN + kCodedTail);
        std::memcpy(m_span.data(), data, length);
        std::memset(m_span.data() + length, 0, kCodedTail);
        data = m_span.data();
    }
    // The marks of its searches stay while the kept marks take at most half
    // the bound (counted in m_held): such a leaf takes no room in the pool.
    std::vector<Page::Mark>* marks = nullptr;
    std::size_t before = 0;
    if (page < m_kept.size() && m_kept[page].length != 0) {
        marks = &m_kept[page].marks;
        before = m_kept[page].Bytes();
    } else if (m_keptBytes < m_bound / 2) {
        if (m_kept.size() <= page) {
            const std::size_t had = m_kept.capacity();
            m_kept.resize(page + std::size_t{1});
            const std::size_t grown = (m_kept.capacity() - had) * sizeof(m_kept[0]);
            m_keptBytes += grown;
            m_held += grown;
        }
        // The length marks the entry as used although its head stays empty, and for that reason
        // SeekLower does not try SeekSpan with it.
        m_kept[page].length = length;
        marks = &m_kept[page].marks;
    }
    const bool sound = Page::SeekCoded(data, length, m_parts, key, len, found, marks);
    if (marks != nullptr) {
        const std::size_t now = m_kept[page].Bytes();
        m_keptBytes = m_keptBytes - before + now;
        m_held = m_held - before + now;
    }
    return sound ? 1 : 0;
}

int BTreeBase::FlushAll() {
    int failures = 0;
    // Pinned pages are evicted too, so page pointers held from before are invalid afterwards;
    // m_rootPage is cleared for that reason.
    for (Buffer& b : m_buffers)
        if (Evict(b) != 0) ++failures;
    m_rootPage = nullptr;
    return -failures;
}

void BTreeBase::Link(std::uint32_t slot) {
    Buffer& b = m_buffers[slot];
    // The list runs from m_oldest to m_newest, and Trim evicts from the old end.
    b.older = m_newest;
    b.newer = kNone;
    if (m_newest != kNone) m_buffers[m_newest].newer = slot;
    m_newest = slot;
    if (m_oldest == kNone) m_oldest = slot;
}

void BTreeBase::Unlink(std::uint32_t slot) {
    Buffer& b = m_buffers[slot];
    (b.newer != kNone ? m_buffers[b.newer].older : m_newest) = b.older;
    (b.older != kNone ? m_buffers[b.older].newer : m_oldest) = b.newer;
    // The lines above update either the neighbour or the end of the list, so the first, last and
    // sole element need no separate case.
    b.newer = b.older = kNone;
}

void BTreeBase::Recharge(Buffer& b) {
    // Called after a buffer's contents change size. The old charge is taken off before the new one
    // is added, so repeated calls do not add up.
    const std::size_t now = b.page != nullptr ? b.page->MemoryBytes()
                                              : sizeof(Buffer) + b.coded.capacity() + b.marks.capacity() * sizeof(Page::Mark);
    m_held = m_held - b.charge + now;
    b.charge = now;
}

std::size_t BTreeBase::PageBound() const {
    // Pages get what the insert buffer leaves of the bound, but at least kMinPoolBytes. Comparing
    // first keeps the unsigned subtraction from wrapping.
    return m_bound > m_buffered + kMinPoolBytes ? m_bound - m_buffered : kMinPoolBytes;
}

bool BTreeBase::Trim(std::size_t bound) {
    // Pinned pages are passed over: the oldest of them are the root and the
    // upper levels that an insertion or a cursor holds.
    std::uint32_t slot = m_oldest;
    while (m_held >= bound && slot != kNone) {
        Buffer& b = m_buffers[slot];
        // Read before Evict, which clears the buffer and its links.
        const std::uint32_t newer = b.newer;
        if (b.pins < 1 && Evict(b) != 0) return Fail();
        slot = newer;
    }
    if (m_held >= bound && m_keptBytes > 0) {
        // Still short: the marks kept of leaves outside the pool (only
        // where later searches start) make room.
        m_held -= m_keptBytes;
        m_keptBytes = 0;
        std::vector<Kept>().swap(m_kept);
    }
    // True means that no write failed, not that the room was found; FreeBuffer compares m_held
    // with the bound again.
    return true;
}

std::uint32_t BTreeBase::FreeBuffer() {
    const std::size_t bound = PageBound();
    if (!Trim(bound)) return kNone;
    if (m_held >= bound) {
        m_exhausted = true;  // this operation fails; the tree stays usable
        return kNone;
    }
    if (m_freeSlots.empty()) {
        m_buffers.emplace_back();
        return static_cast<std::uint32_t>(m_buffers.size() - 1);
    }
    // A freed slot is used again before the pool grows by a new one.
    const std::uint32_t free = m_freeSlots.back();
    m_freeSlots.pop_back();
    return free;
}

BTreeBase::Buffer* BTreeBase::Place(std::uint32_t page) {
    const std::uint32_t slot = FreeBuffer();
    if (slot == kNone) return nullptr;
    Buffer* pick = &m_buffers[slot];
    // The caller gets an empty decoded page with one pin and must fill and later unpin it. It must
    // also have checked that the page has no slot yet, since the entry in m_slotOf is overwritten.
    pick->page = std::make_unique<Page>(m_parts);
    pick->coded.clear();
    pick->addr = page;
    pick->pins = 1;
    pick->dirty = false;
    if (m_slotOf.size() <= page) {
        const std::size_t before = m_slotOf.capacity();
        m_slotOf.resize(page + std::size_t{1}, 0);
        m_held += (m_slotOf.capacity() - before) * sizeof(std::uint32_t);
    }
    m_slotOf[page] = slot + 1;
    Link(slot);
    // The use count, not a clock, orders the touches; Touch compares against it.
    pick->used = ++m_uses;
    Recharge(*pick);
    return pick;
}

BTreeBase::Buffer& BTreeBase::Touch(std::uint32_t idx) {
    Buffer& b = m_buffers[idx - 1];
    // Every Touch adds a pin that the caller has to give back through Unpin.
    ++b.pins;
    // A page moved to the front within the last eighth of the pool's slots
    // is still far from the end that pages leave by: it stays where it is
    // (the root and the upper levels are touched by every search).
    const std::uint64_t now = ++m_uses;
    // With 80 slots the limit is 10: a page moved at use 100 is moved again at use 111 at the
    // earliest.
    if (m_newest != idx - 1 && now - b.used > m_buffers.size() / 8) {
        Unlink(idx - 1);
        Link(idx - 1);
        b.used = now;
    }
    return b;
}

Page* BTreeBase::GetPage(std::uint32_t page) {
    if (m_failed) return nullptr;
    // The page comes back decoded and pinned; a null result leaves no pin behind.
    if (const std::uint32_t idx = SlotOf(page); idx != 0) {
        Buffer& b = Touch(idx);
        if (b.page == nullptr) {
            // A leaf held coded is decoded in its place.
            Forget(page);
            b.page = std::make_unique<Page>(m_parts);
            const bool loaded = b.page->Load(b.coded.data(), static_cast<std::uint32_t>(b.coded.size() - kCodedTail));
            // Swapping with an empty vector really frees the memory, which Recharge then takes off
            // the pool's total.
            std::vector<std::uint8_t>().swap(b.coded);
            std::vector<Page::Mark>().swap(b.marks);
            Recharge(b);
            if (!loaded) {
                --b.pins;
                return Fail(), nullptr;
            }
        }
        return b.page.get();
    }
    std::uint8_t data[PAGE_BUFLEN];
    std::uint32_t length = 0;
    // The page is read into a local buffer before a slot is sought, so a failed read evicts
    // nothing.
    if (section_read_page(m_section, page, data, &length) != 0) {
        Fail();
        return nullptr;
    }
    Buffer* pick = Place(page);
    if (pick == nullptr) return nullptr;
    // Kept marks describe the coded bytes on disk, and a decoded page may be changed, so they must
    // not outlive this point.
    Forget(page);
    // An empty root is that of a section without entries yet; an empty page anywhere else has to
    // pass Load.
    if (length == 0 && page == m_root) {
        pick->page->ResetHeader();
    } else if (!pick->page->Load(data, length)) {
        // Left in the pool unchanged and unpinned: the tree has failed.
        pick->pins = 0;
        return Fail(), nullptr;
    }
    Recharge(*pick);
    return pick->page.get();
}

BTreeBase::Buffer* BTreeBase::GetCoded(std::uint32_t page) {
    // A page already in the pool is returned as it is, coded or decoded, with one more pin.
    if (const std::uint32_t idx = SlotOf(page); idx != 0) return &Touch(idx);
    std::uint8_t data[PAGE_BUFLEN];
    std::uint32_t length = 0;
    if (section_read_page(m_section, page, data, &length) != 0) return Fail(), nullptr;
    Buffer* pick = Place(page);
    if (pick == nullptr) return nullptr;
    // Place makes a decoded page, but a null page is what marks a buffer as coded.
    pick->page.reset();
    pick->coded = std::move(m_spareCoded);
    m_spareCoded = {};
    pick->coded.reserve(PAGE_BUFLEN + kCodedTail);
    pick->coded.assign(data, data + length);
    // The tail is part of the vector, so the data length is coded.size() - kCodedTail wherever it
    // is needed.
    pick->coded.resize(length + kCodedTail, 0);
    if (page < m_kept.size() && m_kept[page].length != 0) {
        // The size is taken before the move empties the marks. The bytes leave the kept total here
        // and return through Recharge as part of the buffer.
        const std::size_t bytes = m_kept[page].Bytes();
        pick->marks = std::move(m_kept[page].marks);
        m_kept[page] = Kept{};
        m_keptBytes -= bytes;
        m_held -= bytes;
    }
    Recharge(*pick);
    return pick;
}

Page* BTreeBase::NewPage(std::uint32_t* page) {
    *page = section_alloc_page(m_section);
    // Page number 0 means that no page could be allocated.
    if (*page == 0) {
        Fail();
        return nullptr;
    }
    Buffer* pick = Place(*page);
    if (pick == nullptr) return nullptr;
    Forget(*page);
    // Dirty from the start, so the page is written even if the caller unpins it as unchanged.
    pick->dirty = true;
    return pick->page.get();
}

int BTreeBase::Unpin(std::uint32_t page, bool dirty) {
    const std::uint32_t idx = SlotOf(page);
    if (idx == 0) return -1;
    Buffer& b = m_buffers[idx - 1];
    if (b.pins > 0) --b.pins;
    // The dirty flag stays until eviction, so a later clean unpin cannot cancel an earlier change.
    b.dirty = b.dirty || dirty;
    if (b.dirty) Recharge(b);
    return 0;
}

bool BTreeBase::LoadRoot() {
    if (m_failed) return false;
    if (m_rootPage == nullptr) {
        // The pin taken here is held until the pool is flushed or the root splits, which keeps
        // m_rootPage valid between operations.
        m_rootPage = GetPage(m_root);
        if (m_rootPage == nullptr) return false;
        // A cursor holds one page per level: a taller tree is damaged.
        if (m_rootPage->GetLevel() >= static_cast<std::uint32_t>(BTreeCursor::kMaxLevels)) return Fail();
        // Leaves are level 0, so a root at level 2 makes a height of 3.
        m_height = static_cast<int>(m_rootPage->GetLevel()) + 1;
    }
    return true;
}

// ---- insertion ------------------------------------------------------------------

const std::uint8_t* BTreeBase::Normalize(const key_string_t& key, std::uint32_t* length,
                                         std::vector<std::uint8_t>* scratch) const {
    if (!key.text.empty()) {
        *length = static_cast<std::uint32_t>(key.text.size());
        return key.text.data();
    }
    // An empty key stands for one with every part empty, one zero per part: three parts give 0 0
    // 0. The result may point into scratch, which must live as long as it is used.
    scratch->assign(static_cast<std::size_t>(m_parts), 0);
    *length = static_cast<std::uint32_t>(m_parts);
    return scratch->data();
}

bool BTreeBase::WellFormed(const key_string_t& key) const {
    if (key.text.empty()) return true;
    // The last byte must be zero and the number of zeros must equal the parts, so no text trails
    // the last part.
    return key.text.back() == 0 &&
           std::count(key.text.begin(), key.text.end(), std::uint8_t{0}) == m_parts;
}

int BTreeBase::CheckSplit(Page* page, std::uint32_t pageNo, Separator* out) {
    // Returns 0 when nothing was split, 1 when the new right page is described in out, and -1 on
    // failure. A page with fewer than two entries cannot be divided.
    if (page->CheckFits() || page->Count() < 2) return 0;
    std::uint32_t rightNo = 0;
    Page* right = NewPage(&rightNo);
    if (right == nullptr) return -1;
    page->SplitInto(right);
    // The right page's first key is the separator its parent needs. It is copied because the page
    // may be evicted once unpinned.
    out->key.assign(right->Key(0), right->Key(0) + right->KeyLength(0));
    out->page = rightNo;
    Unpin(rightNo, true);
    // The caller's pin keeps this page in the pool, so it has a slot even though NewPage may have
    // evicted others.
    m_buffers[SlotOf(pageNo) - 1].dirty = true;
    return 1;
}

int BTreeBase::InsertInto(Page* page, std::uint32_t pageNo, const std::uint8_t* key, std::uint32_t len,
                          std::uint32_t value, Separator* out) {
    // Return values are those of CheckSplit, so a split travels up one level per return.
    auto markDirty = [&] { m_buffers[SlotOf(pageNo) - 1].dirty = true; };
    if (page->GetLevel() == 0) {
        markDirty();
        if (page->Count() == 0) {
            page->StartWith(key, len, value);
            return 0;
        }
        // The upper bound places an equal key after those already there, so duplicates keep their
        // order of insertion.
        page->InsertAt(page->UpperBound(key, len), key, len, value);
        return CheckSplit(page, pageNo, out);
    }
    if (page->Count() == 0) return Fail(), -1;  // an internal page always has entries
    bool replaced = false;
    std::uint32_t idx = 0;
    if (CompareKeys(key, len, page->Key(0), page->KeyLength(0)) < 0) {
        // Lowers the page's first key so that it stays a lower bound for everything below it; the
        // insertion then goes down the first child.
        page->ReplaceFirstKey(key, len);
        markDirty();
        replaced = true;
    } else {
        // The last entry not above the key: with keys 10, 20, 30 both 20 and 25 give an upper
        // bound of 2 and so index 1.
        idx = page->UpperBound(key, len) - 1;
    }
    const std::uint32_t childNo = page->Value(idx);
    Page* child = GetPage(childNo);
    if (child == nullptr) return -1;
    // Each step must go down by exactly one level, so damaged links cannot lead the recursion in a
    // circle.
    if (child->GetLevel() + 1 != page->GetLevel()) {
        Unpin(childNo, false);
        return Fail(), -1;
    }
    Separator sep;
    const int r = InsertInto(child, childNo, key, len, value, &sep);
    // Unpinned as unchanged because the child has set its own dirty flag wherever it was changed.
    Unpin(childNo, false);
    if (r < 0) return r;
    // The replaced first key may be longer than the old one, so this page can overflow even when
    // the child did not split.
    if (r == 0) return replaced ? CheckSplit(page, pageNo, out) : 0;
    // The new page holds the upper part of the child, so its entry goes directly after the
    // child's.
    page->InsertAt(idx + 1, sep.key.data(), static_cast<std::uint32_t>(sep.key.size()), sep.page);
    markDirty();
    return CheckSplit(page, pageNo, out);
}

int BTreeBase::Insert(const key_string_t& key, std::uint32_t value) {
    std::lock_guard<std::mutex> g(m_lock);
    m_exhausted = false;
    // Success here can mean that the entry is just buffered: an error while it is applied shows in
    // a later Insert, a read or Close.
    if (m_closed || !LoadRoot()) return -1;
    if (!WellFormed(key)) return -1;  // refused; the tree stays usable
    std::vector<std::uint8_t> scratch;
    std::uint32_t len = 0;
    const std::uint8_t* text = Normalize(key, &len, &scratch);
    if (m_pending.capacity() == 0) {
        // Taken once: the buffer never moves, and room never written costs
        // no memory.
        m_pending.reserve(kInsertBufferBytes / sizeof(Pending) + 1);
        m_pendingBytes.reserve(kInsertBufferBytes + len);
    }
    // The key is stored by offset because the byte buffer may move as it grows. Its head is
    // computed once for the sort.
    m_pending.push_back(Pending{KeyHead(text, len), static_cast<std::uint32_t>(m_pendingBytes.size()), len, value});
    m_pendingBytes.insert(m_pendingBytes.end(), text, text + len);
    const std::size_t buffered = m_pending.size() * sizeof(Pending) + m_pendingBytes.size();
    if (buffered > m_buffered) {
        // The buffer's new room comes from the pages.
        m_buffered = buffered;
        // Already buffered, the entry stays in place even when making room fails.
        if (m_held > PageBound() && !Trim(PageBound())) return -1;
    }
    // A batch of four times the file's bytes (kMinBatchBytes to
    // kInsertBufferBytes): a small tree takes its inserts, and their
    // failures, soon.
    const std::size_t batch = std::clamp<std::size_t>(std::size_t{storage_page_count(m_storage)} * PAGE_SIZE * 4,
                                                      kMinBatchBytes, kInsertBufferBytes);
    if (buffered < batch) return 0;
    // The buffer's memory is kept for the next batch; a read releases it instead.
    return ApplyPending(false);
}

int BTreeBase::ApplyPending(bool release) {
    if (m_pending.empty()) {
        if (release) {
            // Reads come now: the pool's pages get the buffer's room back.
            std::vector<Pending>().swap(m_pending);
            std::vector<std::uint8_t>().swap(m_pendingBytes);
            m_buffered = 0;
        }
        return 0;
    }
    if (!LoadRoot()) return -1;
    const std::uint8_t* bytes = m_pendingBytes.data();
    // Equal keys in insertion order, which is that of their offsets; sorted
    // in place, without a second buffer.
    std::sort(m_pending.begin(), m_pending.end(), [bytes](const Pending& a, const Pending& b) {
        // Comparing the heads settles most pairs without touching the key bytes; the full
        // comparison runs on equal heads.
        if (a.head != b.head) return a.head < b.head;
        const int order = CompareKeys(bytes + a.offset, a.length, bytes + b.offset, b.length);
        return order != 0 ? order < 0 : a.offset < b.offset;
    });
    std::size_t done = 0;
    int result = 0;
    for (; done < m_pending.size() && result >= 0; ++done)
        result = InsertOne(bytes + m_pending[done].offset, m_pending[done].length, m_pending[done].value);
    if (result < 0 && !m_failed) {
        // Every buffer was pinned: the inserts not made yet wait for the next try.
        --done;
        std::vector<std::uint8_t> keep;
        for (std::size_t i = done; i < m_pending.size(); ++i) {
            Pending p = m_pending[i];
            // Copied in sorted order out of the old bytes, which stay in place until the move
            // below. Offsets rise in that order, so equal keys keep their sequence in the next
            // sort.
            keep.insert(keep.end(), bytes + p.offset, bytes + p.offset + p.length);
            p.offset = static_cast<std::uint32_t>(keep.size() - p.length);
            m_pending[i - done] = p;
        }
        m_pending.resize(m_pending.size() - done);
        m_pendingBytes = std::move(keep);
        return result;
    }
    // Reached after full success and after a failed tree, where the entries not yet made are
    // dropped.
    m_pending.clear();
    m_pendingBytes.clear();
    // The list is empty now, so this call takes the branch at the top that frees the memory and
    // goes no deeper.
    if (release) ApplyPending(true);
    return result;
}

int BTreeBase::InsertOne(const std::uint8_t* text, std::uint32_t len, std::uint32_t value) {
    Separator sep;
    const int r = InsertInto(m_rootPage, m_root, text, len, value, &sep);
    if (r <= 0) return r;
    // A cursor has a fixed number of levels, so the tree may not grow beyond it.
    if (m_height >= BTreeCursor::kMaxLevels) return Fail(), -1;
    // The root split: a new root over the old root and the new page.
    std::uint32_t newNo = 0;
    Page* root = NewPage(&newNo);
    if (root == nullptr) return -1;
    root->SetLevel(0);
    root->StartWith(m_rootPage->Key(0), m_rootPage->KeyLength(0), m_root);
    const std::uint32_t sepLen = static_cast<std::uint32_t>(sep.key.size());
    // The upper bound puts the new page second even if its separator equals the old root's first
    // key.
    root->InsertAt(root->UpperBound(sep.key.data(), sepLen), sep.key.data(), sepLen, sep.page);
    // The level equals the old height: when a single leaf splits, the height is 1, the new root
    // gets level 1 and the height becomes 2.
    root->SetLevel(static_cast<std::uint32_t>(m_height));
    ++m_height;
    const std::uint32_t oldRoot = m_root;
    m_root = newNo;
    m_rootPage = root;
    section_set_first_page(m_section, newNo);
    // Gives back the pin LoadRoot took on the old root; the new root stays pinned through NewPage.
    Unpin(oldRoot, false);
    return 0;
}

// ---- cursors ----------------------------------------------------------------------

bool BTreeBase::Hold(BTreeCursor::Level& slot, std::uint32_t page) {
    // A slot that already holds this page decoded keeps its single pin.
    if (slot.object != nullptr && slot.page == page) return true;
    // The new page is pinned before the old one is released, so a failure leaves the slot as it
    // was. For a coded leaf both are the same page, which thus stays in the pool.
    Page* p = GetPage(page);
    if (p == nullptr) return false;
    if (slot.Pins()) Unpin(slot.page, false);
    slot.page = page;
    slot.object = p;
    slot.coded = slot.loose = false;
    return true;
}

bool BTreeBase::Descend(BTreeCursor* c, int level, std::uint32_t page) {
    // Takes the first entry on each level down to the leaf; an empty page on the way ends the
    // descent with false.
    for (int l = level; l >= 0; --l) {
        BTreeCursor::Level& slot = c->level[l];
        if (!Hold(slot, page)) return false;
        slot.index = 0;
        if (slot.object->Count() == 0) return false;
        if (l > 0) page = slot.object->Value(0);
    }
    return true;
}

bool BTreeBase::SeekLower(BTreeCursor* c, int level, std::uint32_t page, const std::uint8_t* key,
                          std::uint32_t len) {
    BTreeCursor::Level& slot = c->level[level];
    if (level == 0 && !m_failed) {
        // A leaf not in the pool is read in its coded form and searched in
        // that, without decoding it.
        const std::uint32_t idx = SlotOf(page);
        // The slot on such a leaf, found at c->found.
        const auto looseAt = [&] {
            // A loose leaf was answered from outside the pool, so it has no pin to give back
            // later, and the answer lives in c->found.
            if (slot.Pins()) Unpin(slot.page, false);
            slot.object = nullptr;
            slot.coded = slot.loose = true;
            slot.page = page;
            slot.index = c->found.index;
            return c->found.index < c->found.count;
        };
        if (idx == 0 && SeekMapped(page, key, len, &c->found) > 0) return looseAt();
        // A span read needs both the leaf's kept head and some marks; without them the whole page
        // is read below.
        if (idx == 0 && page < m_kept.size() && !m_kept[page].head.empty() && !m_kept[page].marks.empty()) {
            const int r = SeekSpan(page, key, len, &c->found);
            if (r < 0) return Fail();
            if (r > 0) return looseAt();
        }
        const bool coded = idx == 0 || m_buffers[idx - 1].page == nullptr;
        if (coded) {
            Buffer* b = GetCoded(page);
            if (b == nullptr) return false;
            const auto size = static_cast<std::uint32_t>(b->coded.size() - kCodedTail);
            const bool sound = Page::SeekCoded(b->coded.data(), size, m_parts, key, len, &c->found, &b->marks);
            Recharge(*b);
            if (sound) {
                // GetCoded has already pinned the new leaf, so the pin of the previous one can go.
                if (slot.Pins()) Unpin(slot.page, false);
                slot.object = nullptr;
                slot.coded = true;
                slot.loose = false;
                slot.page = page;
                slot.index = c->found.index;
                return c->found.index < c->found.count;
            }
            // Damaged: decoding it fails as it should.
            Unpin(page, false);
        }
    }
    if (!Hold(slot, page)) return false;
    Page* p = slot.object;
    const std::uint32_t lower = p->LowerBound(key, len);
    if (level == 0) {
        slot.index = lower;
        return lower < p->Count();
    }
    if (p->Count() == 0) return false;
    // Equal keys may begin at the end of the child before the separator. With separators 10, 20,
    // 30 a search for 20 starts in child 0, not child 1.
    const std::uint32_t i = lower > 0 ? lower - 1 : 0;
    slot.index = i;
    if (level == 1) {
        // The leaf's pool slot and kept marks are read next, one after the other.
        const std::uint32_t leaf = p->Value(i);
        if (leaf < m_slotOf.size()) __builtin_prefetch(&m_slotOf[leaf]);
        if (leaf < m_kept.size()) __builtin_prefetch(&m_kept[leaf]);
    }
    if (SeekLower(c, level - 1, p->Value(i), key, len)) return true;
    // The first child held nothing at or above the key, so the next one is tried. A failed tree
    // ends the search here, as it must not look like a plain miss.
    if (m_failed || i + 1 >= p->Count()) return false;
    slot.index = i + 1;
    return SeekLower(c, level - 1, p->Value(i + 1), key, len);
}

bool BTreeBase::Deliver(BTreeCursor* c, key_string_t* key, std::uint32_t* value) {
    const BTreeCursor::Level& leaf = c->level[0];
    // A coded leaf has no page object to ask: the search left its entry in c->found.
    if (leaf.coded) {
        if (leaf.index >= c->found.count) return false;
        if (key != nullptr) key->text.assign(c->found.key.begin(), c->found.key.end());
        if (value != nullptr) *value = c->found.value;
        return true;
    }
    if (leaf.index >= leaf.object->Count()) return false;
    if (key != nullptr)
        key->text.assign(leaf.object->Key(leaf.index), leaf.object->Key(leaf.index) + leaf.object->KeyLength(leaf.index));
    if (value != nullptr) *value = leaf.object->Value(leaf.index);
    return true;
}

BTreeCursor* BTreeBase::Begin(BTreeCursor** cursor) {
    if (*cursor == nullptr) {
        *cursor = m_spare != nullptr ? m_spare.release() : new BTreeCursor;
        (*cursor)->tree = this;
    }
    (*cursor)->depth = m_height;
    return *cursor;
}

void BTreeBase::Release(BTreeCursor** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return;
    BTreeCursor* c = *cursor;
    // Levels at and above the depth were never held: the tree's height does
    // not change while a cursor is open.
    for (int l = 0; l < c->depth; ++l) {
        if (c->level[l].Pins()) Unpin(c->level[l].page, false);
        c->level[l] = BTreeCursor::Level{};
    }
    *cursor = nullptr;
    // Kept for the next cursor, with the found key's room: a look-up each
    // opens and closes one.
    c->depth = 0;
    c->found.index = c->found.count = c->found.value = 0;
    c->found.key.clear();
    if (m_spare == nullptr)
        m_spare.reset(c);
    else
        delete c;
}

bool BTreeBase::First(key_string_t* key, std::uint32_t* value, BTreeCursor** cursor) {
    std::lock_guard<std::mutex> g(m_lock);
    m_exhausted = false;
    // Pending inserts are applied first, so the read sees them and the pool gets their room back.
    if (m_closed || !LoadRoot() || ApplyPending(true) < 0) {
        Release(cursor);
        return false;
    }
    BTreeCursor* c = Begin(cursor);
    if (Descend(c, m_height - 1, m_root) && Deliver(c, key, value)) return true;
    Release(cursor);
    return false;
}

bool BTreeBase::Next(key_string_t* key, std::uint32_t* value, BTreeCursor** cursor) {
    std::lock_guard<std::mutex> g(m_lock);
    m_exhausted = false;
    if (m_closed || !LoadRoot() || ApplyPending(true) < 0) {
        Release(cursor);
        return false;
    }
    // Without a cursor the key is the starting point: the first entry at or above it is delivered
    // and overwrites it. A null key starts from the smallest.
    if (*cursor == nullptr) {
        BTreeCursor* c = Begin(cursor);
        std::vector<std::uint8_t> scratch;
        std::uint32_t len = 0;
        // The temporary key is empty, so the returned pointer leads into scratch and stays valid
        // after the temporary is gone.
        const std::uint8_t* text = key != nullptr ? Normalize(*key, &len, &scratch) : Normalize({}, &len, &scratch);
        if (SeekLower(c, m_height - 1, m_root, text, len) && Deliver(c, key, value)) return true;
        Release(cursor);
        return false;
    }
    BTreeCursor* c = *cursor;
    BTreeCursor::Level& leaf = c->level[0];
    if (leaf.coded) {
        // A leaf searched in its coded form is decoded to go on from its entry.
        const std::uint32_t index = leaf.index;
        if (!Hold(leaf, leaf.page)) {
            Release(cursor);
            return false;
        }
        leaf.index = index;
    }
    if (leaf.object != nullptr && ++leaf.index < leaf.object->Count()) return Deliver(c, key, value);
    // The leaf is used up: the lowest level with another entry moves on by one, and the descent
    // below it starts again at the first entries.
    for (int l = 1; l < c->depth; ++l) {
        BTreeCursor::Level& slot = c->level[l];
        if (slot.object == nullptr || slot.index + 1 >= slot.object->Count()) continue;
        ++slot.index;
        if (Descend(c, l - 1, slot.object->Value(slot.index)) && Deliver(c, key, value)) return true;
        break;
    }
    // At the end the cursor is released and set to null, so calling Next again with it would start
    // a new search.
    Release(cursor);
    return false;
}

int BTreeBase::CloseCursor(BTreeCursor** cursor) {
    std::lock_guard<std::mutex> g(m_lock);
    // A null cursor is accepted, so closing one that has already run to its end does nothing.
    Release(cursor);
    return 0;
}

}  // namespace kvodb_index
