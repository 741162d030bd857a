/*
 * Stores numbered fixed-size pages in one file and makes each open-to-close session atomic through
 * a rollback journal. Named sections each record a first page; the registry of sections and the
 * bitmap of free pages live in page chains, and page 0 points to the registry. Every page write
 * goes through WriteRaw, which copies a page's old content to the journal before overwriting it.
 * The last storage_close runs Commit, which writes the metadata, flushes the file and deletes the
 * journal; a journal still present at the next open is rolled back by Recover. The entry points
 * share one storage object per path text, counted by refs, and take the table lock before an
 * object's own lock.
 */
#include "engine/index/storage.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "engine/core/io/Coding.h"
#include "engine/iob/BitString.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kClassMain = 1;
constexpr std::uint32_t kClassRegistry = 2;
constexpr std::uint32_t kClassFreeList = 4;
// Pages 0 to 4 of a new file: the main page and four that start out free.
constexpr std::uint32_t kReservedPages = 5;
constexpr std::uint32_t kJournalMagic = 0x534A4E4Cu;  // "SJNL"
constexpr std::uint32_t kJournalHeader = 16;
// A journal entry is a page number followed by the whole old page, so entry k starts at
// kJournalHeader + k * kJournalEntry.
constexpr std::uint32_t kJournalEntry = 4 + PAGE_SIZE;

// One text per thread, so a failed open on one thread does not disturb the message another thread
// is about to read.
thread_local std::string t_lastError;

using decore::LoadUInt32BE;
using decore::StoreUInt32BE;

// The first 16 bytes of every page, as four big-endian words; the page's data follows at offset
// 16. A next or previous of 0 means no neighbour, which works because page 0 is the main page and
// never part of a chain.
struct PageHeader {
    std::uint32_t cls = 0, length = 0, next = 0, previous = 0;
};

bool SeekTo(HANDLE h, std::uint64_t pos) {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(pos);
    return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != FALSE;
}
// One positional read; the file position is left as it was.
bool ReadAt(HANDLE h, std::uint64_t pos, void* buf, DWORD n) {
    // The 64-bit position is split over two 32-bit fields: 0x100002000 gives Offset 0x2000 and
    // OffsetHigh 1. A read that stops early at the end of the file counts as a failure, since got
    // then differs from n.
    DWORD got = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    return ReadFile(h, buf, n, &got, &at) && got == n;
}
// Seek and write are two steps on a shared file position, so callers must not run two writes on
// one handle at once. Writing past the end makes the file longer, which is how new pages come into
// being.
bool WriteAt(HANDLE h, std::uint64_t pos, const void* buf, DWORD n) {
    DWORD put = 0;
    return SeekTo(h, pos) && WriteFile(h, buf, n, &put, nullptr) && put == n;
}
std::uint64_t FileLength(HANDLE h) {
    LARGE_INTEGER li;
    return GetFileSizeEx(h, &li) ? static_cast<std::uint64_t>(li.QuadPart) : 0;
}

// Byte string builder and parser of the registry and free-list chains.
struct ByteWriter {
    std::vector<std::uint8_t> bytes;
    void U32(std::uint32_t v) {
        decore::AppendUInt32BE(bytes, v);
    }
    void Raw(const void* p, std::size_t n) {
        const auto* q = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), q, q + n);
    }
};
// Keeps a reference, so the vector must outlive the reader. The position must never pass the end:
// Left() is an unsigned subtraction and would wrap, which is why callers compare a length with
// Left() before they advance pos by it.
struct ByteReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t pos = 0;
    bool U32(std::uint32_t* v) {
        if (bytes.size() - pos < 4) return false;
        *v = LoadUInt32BE(bytes.data() + pos);
        pos += 4;
        return true;
    }
    std::size_t Left() const { return bytes.size() - pos; }
};

}  // namespace

// The methods take no lock themselves. Entry points that work on pages and sections hold `lock`
// around them, while Open and Commit run under the table lock, when no other caller can reach the
// object through the table.
class storage {
public:
    explicit storage(std::u16string path) : m_path(std::move(path)) {}
    ~storage() { CloseHandles(); }

    bool Open();        // false: t_lastError says why
    bool Commit();      // the writes of the last close
    void CloseHandles();

    bool ReadPage(std::uint32_t page, PageHeader* h, std::uint8_t* data);
    // The page as it is in the file, when it is mapped and was not written
    // since opening (the file's own bytes); else null.
    const std::uint8_t* View(std::uint32_t page) const {
        // The journal test must come first: m_saved gets its size only in StartJournal, and until
        // then nothing has been written. Afterwards it has one flag per committed page, which
        // covers all mapped pages because both counts are taken from the same file length in Open.
        return page < m_mappedPages && (m_journal == INVALID_HANDLE_VALUE || !m_saved[page])
                   ? m_map + std::size_t{page} * PAGE_SIZE
                   : nullptr;
    }
    bool WritePage(std::uint32_t page, const PageHeader& h, const std::uint8_t* data);
    std::uint32_t AllocPage();
    section_t* Find(const std::u16string& name);
    section_t* CreateSection(std::uint32_t cls, const std::u16string& name);

    std::mutex lock;
    std::u16string m_path;
    // Number of storage_open calls not yet matched by a storage_close; the object starts with its
    // creator's.
    int refs = 1;
    // Sticky: after a failed read or write no further page is written and Commit refuses, so the
    // journal stays and the next open restores the state before this session.
    bool failed = false;
    // Set by changes that Commit must save, including those that touch no page, such as taking a
    // free page or moving a section's first page.
    bool dirty = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Page count of the file including pages added in this session, even those TakePage has handed
    // out but nobody has written yet.
    std::uint32_t pages = 0;
    std::map<std::u16string, std::unique_ptr<section_t>> sections;

private:
    bool Recover();
    bool StartJournal();
    bool WriteRaw(std::uint32_t page, const std::uint8_t* buf);  // journals first
    bool ReadChain(std::uint32_t first, std::vector<std::uint8_t>* out);
    bool FreeChain(std::uint32_t first);
    bool WriteChainOn(const std::vector<std::uint32_t>& at, std::uint32_t cls, const std::vector<std::uint8_t>& b);
    std::uint32_t TakePage();  // lowest free page or a new one at the end, not written
    bool LoadRegistry();
    bool LoadFreeList();
    bool ChainsDisjoint();  // the registry's and the sections' chains share no page
    void Map(std::uint64_t length, const std::uint8_t* mainPage);
    void Unmap();
    std::vector<std::uint8_t> SerializeRegistry() const;
    std::vector<std::uint8_t> SerializeFreeList() const;

    std::u16string JournalPath() const { return m_path + u"-journal"; }

    std::uint32_t m_registryPage = 0;
    // A word of the main page that is carried from Open to Commit unchanged.
    std::uint32_t m_reserved = 0;
    // One bit per page, set when the page is free.
    BitString m_free;
    HANDLE m_journal = INVALID_HANDLE_VALUE;
    // Page count when the session began. Pages from here on have no old content to save; a
    // rollback removes them by cutting the file back to this length.
    std::uint32_t m_committedPages = 0;
    // Offset of the next journal entry; it advances only after an entry has been written and
    // flushed.
    std::uint64_t m_journalEnd = 0;
    std::vector<bool> m_saved;  // committed pages already in the journal
    // A read-only shared mapping of the pages the file had when opened.
    const std::uint8_t* m_map = nullptr;
    std::uint32_t m_mappedPages = 0;
};

// ---- page input and output ------------------------------------------------

bool storage::ReadPage(std::uint32_t page, PageHeader* h, std::uint8_t* data) {
    // The header's length word is passed on unchecked, so callers compare it with PAGE_BUFLEN
    // before they use it. When data is not null it must have room for PAGE_BUFLEN bytes, because
    // the whole data area is copied whatever the length says.
    if (file == INVALID_HANDLE_VALUE || page >= pages) return false;
    std::uint8_t copy[PAGE_SIZE];
    const std::uint8_t* buf = View(page);
    if (buf == nullptr) {
        if (!ReadAt(file, static_cast<std::uint64_t>(page) * PAGE_SIZE, copy, PAGE_SIZE)) {
            failed = true;
            return false;
        }
        buf = copy;
    }
    h->cls = LoadUInt32BE(buf);
    h->length = LoadUInt32BE(buf + 4);
    h->next = LoadUInt32BE(buf + 8);
    h->previous = LoadUInt32BE(buf + 12);
    if (data != nullptr) std::memcpy(data, buf + 16, PAGE_BUFLEN);
    return true;
}

// Runs at the first page write, so a session that only reads leaves no journal behind.
// CREATE_ALWAYS may discard an existing file here because Open has already run Recover, which
// deletes the journal it has dealt with.
bool storage::StartJournal() {
    if (m_journal != INVALID_HANDLE_VALUE) return true;
    m_journal = CreateFileW(JournalPath().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_journal == INVALID_HANDLE_VALUE) return false;
    std::uint8_t head[kJournalHeader] = {};
    StoreUInt32BE(head, kJournalMagic);
    StoreUInt32BE(head + 4, 1);
    StoreUInt32BE(head + 8, m_committedPages);
    // The header must be on disk before any page changes: its page count is what lets Recover cut
    // off added pages.
    if (!WriteAt(m_journal, 0, head, kJournalHeader) || !FlushFileBuffers(m_journal)) {
        CloseHandle(m_journal);
        m_journal = INVALID_HANDLE_VALUE;
        DeleteFileW(JournalPath().c_str());  // holds no page yet: nothing to roll back
        return false;
    }
    m_journalEnd = kJournalHeader;
    m_saved.assign(m_committedPages, false);
    return true;
}

bool storage::WriteRaw(std::uint32_t page, const std::uint8_t* buf) {
    if (file == INVALID_HANDLE_VALUE || failed) return false;
    if (!StartJournal()) {
        failed = true;
        return false;
    }
    // Only the first write of a committed page is journaled. A second copy would hold this
    // session's content and, replayed after the first, would undo the rollback.
    if (page < m_committedPages && !m_saved[page]) {
        std::uint8_t entry[kJournalEntry];
        StoreUInt32BE(entry, page);
        // The order is the core of the scheme: read the old page, append it to the journal, flush
        // the journal, and only then overwrite the page. Without the flush the new page could
        // reach the disk before its old copy, and a crash between the two would lose the old
        // content.
        if (!ReadAt(file, static_cast<std::uint64_t>(page) * PAGE_SIZE, entry + 4, PAGE_SIZE) ||
            !WriteAt(m_journal, m_journalEnd, entry, kJournalEntry) || !FlushFileBuffers(m_journal)) {
            failed = true;
            return false;
        }
        m_journalEnd += kJournalEntry;
        m_saved[page] = true;
    }
    if (!WriteAt(file, static_cast<std::uint64_t>(page) * PAGE_SIZE, buf, PAGE_SIZE)) {
        failed = true;
        return false;
    }
    dirty = true;
    if (page >= pages) pages = page + 1;
    return true;
}

bool storage::WritePage(std::uint32_t page, const PageHeader& h, const std::uint8_t* data) {
    if (h.length > PAGE_BUFLEN) return false;
    // Starts as zeros, so the bytes after h.length are stored as zeros and nothing of the page's
    // earlier content remains.
    std::uint8_t buf[PAGE_SIZE] = {};
    StoreUInt32BE(buf, h.cls);
    StoreUInt32BE(buf + 4, h.length);
    StoreUInt32BE(buf + 8, h.next);
    StoreUInt32BE(buf + 12, h.previous);
    if (data != nullptr && h.length > 0) std::memcpy(buf + 16, data, h.length);
    return WriteRaw(page, buf);
}

// For Commit only: a page added at the end is merely counted, not written, because WriteChainOn
// writes every page taken here.
std::uint32_t storage::TakePage() {
    const std::int64_t low = m_free.LowestSet();
    // Index 0 is the main page and is never handed out. A bit at or above the page count does not
    // name an existing page, so the file grows instead.
    if (low > 0 && static_cast<std::uint64_t>(low) < pages) {
        m_free.Clear(static_cast<std::uint32_t>(low));
        return static_cast<std::uint32_t>(low);
    }
    const std::uint32_t page = pages++;
    m_free.Clear(page);
    return page;
}

// Returns 0 on failure, which cannot be mistaken for a page. A reused page keeps its old bytes
// until the caller writes it; a page added at the end is written as zeros at once, and WriteRaw
// raises the page count.
std::uint32_t storage::AllocPage() {
    if (file == INVALID_HANDLE_VALUE || failed) return 0;
    const std::int64_t low = m_free.LowestSet();
    if (low > 0 && static_cast<std::uint64_t>(low) < pages) {
        m_free.Clear(static_cast<std::uint32_t>(low));
        // No page is written on this path, so without the flag Commit could skip saving the
        // changed free list.
        dirty = true;
        return static_cast<std::uint32_t>(low);
    }
    const std::uint32_t page = pages;
    // The last 32-bit number is refused because the page count, page + 1, would wrap to 0.
    if (page == 0xFFFFFFFFu || !WritePage(page, PageHeader{}, nullptr)) return 0;
    m_free.Clear(page);
    return page;
}

// ---- chains -----------------------------------------------------------------

bool storage::ReadChain(std::uint32_t first, std::vector<std::uint8_t>* out) {
    out->clear();
    std::uint8_t data[PAGE_BUFLEN];
    std::uint32_t page = first;
    for (std::uint32_t steps = 0; page != 0; ++steps) {
        PageHeader h;
        // A chain has at most as many links as the file has pages, so a chain that runs in a
        // circle ends here instead of looping for ever.
        if (steps >= pages || !ReadPage(page, &h, data) || h.length > PAGE_BUFLEN) return false;
        out->insert(out->end(), data, data + h.length);
        page = h.next;
    }
    return true;
}

// Marks the pages free without writing them; next is still read from each page, so this must run
// before any of them is overwritten.
bool storage::FreeChain(std::uint32_t first) {
    std::uint32_t page = first;
    for (std::uint32_t steps = 0; page != 0; ++steps) {
        PageHeader h;
        if (steps >= pages || !ReadPage(page, &h, nullptr)) return false;
        m_free.Set(page);
        page = h.next;
    }
    return true;
}

bool storage::WriteChainOn(const std::vector<std::uint32_t>& at, std::uint32_t cls,
                           const std::vector<std::uint8_t>& b) {
    std::size_t done = 0;
    for (std::size_t i = 0; i < at.size(); ++i) {
        PageHeader h;
        h.cls = cls;
        // Every page but the last is filled. With PAGE_BUFLEN + 10 bytes on two pages the lengths
        // are PAGE_BUFLEN and 10; surplus pages get length 0.
        h.length = static_cast<std::uint32_t>(std::min<std::size_t>(PAGE_BUFLEN, b.size() - done));
        h.next = i + 1 < at.size() ? at[i + 1] : 0;
        h.previous = i > 0 ? at[i - 1] : 0;
        if (!WritePage(at[i], h, b.data() + done)) return false;
        done += h.length;
    }
    // False when the pages given were too few for the bytes.
    return done == b.size();
}

// ---- registry and free list -------------------------------------------------

std::vector<std::uint8_t> storage::SerializeRegistry() const {
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(sections.size()));
    for (const auto& [name, s] : sections) {
        const std::string utf8 = storage_utf16_to_utf8(name);
        w.U32(static_cast<std::uint32_t>(utf8.size()));
        w.Raw(utf8.data(), utf8.size());
        w.U32(s->class_);
        w.U32(s->first_page);
        w.U32(s->reserved);
        w.U32(static_cast<std::uint32_t>(s->spec.size()));
        w.Raw(s->spec.data(), s->spec.size());
    }
    // The vector is a member of a local, which return would copy; the explicit move avoids that.
    return std::move(w.bytes);
}

std::vector<std::uint8_t> storage::SerializeFreeList() const {
    ByteWriter w;
    w.U32(pages);
    // One bit per page, rounded up to bytes: 13 pages need (13 + 7) / 8 = 2. Page 10 is bit 2 of
    // byte 1, mask 0x04.
    std::vector<std::uint8_t> bits((pages + 7) / 8, 0);
    for (std::uint32_t i = 1; i < pages; ++i)
        if (m_free.Get(i)) bits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    w.Raw(bits.data(), bits.size());
    return std::move(w.bytes);
}

bool storage::LoadRegistry() {
    if (m_registryPage == 0) return true;
    std::vector<std::uint8_t> bytes;
    if (!ReadChain(m_registryPage, &bytes)) return false;
    ByteReader r{bytes};
    std::uint32_t count = 0;
    if (!r.U32(&count)) return true;  // a missing count reads as 0
    if (count > r.Left() / 20) return false;  // each section takes at least 20 bytes
    for (std::uint32_t i = 0; i < count; ++i) {
        auto s = std::make_unique<section_t>();
        std::uint32_t nameLen = 0, specLen = 0;
        if (!r.U32(&nameLen) || nameLen > r.Left()) return false;
        if (!storage_utf8_to_utf16(bytes.data() + r.pos, nameLen, &s->name)) return false;
        r.pos += nameLen;
        if (!r.U32(&s->class_) || !r.U32(&s->first_page) || !r.U32(&s->reserved) || !r.U32(&specLen)) return false;
        // A first page beyond the file is rejected here, while 0 passes and means an empty chain
        // to the code that follows it.
        if (specLen >= 0xFFFF || specLen > r.Left() || s->first_page >= pages) return false;
        s->spec.assign(bytes.begin() + static_cast<std::ptrdiff_t>(r.pos),
                       bytes.begin() + static_cast<std::ptrdiff_t>(r.pos + specLen));
        r.pos += specLen;
        s->owner = this;
        // std::move is only a cast, so s->name is still readable when the key is looked up; the
        // pointer changes hands in the assignment. A repeated name replaces the earlier section.
        sections[s->name] = std::move(s);
    }
    return true;
}

bool storage::LoadFreeList() {
    section_t* fl = Find(u"freelist");
    if (fl == nullptr) return true;
    std::vector<std::uint8_t> bytes;
    if (!ReadChain(fl->first_page, &bytes)) return false;
    ByteReader r{bytes};
    std::uint32_t n = 0;
    if (!r.U32(&n)) return true;
    // A bitmap cut short keeps what it holds; bits past the file are ignored.
    const std::uint64_t have = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(r.Left()) * 8);
    // Starts at 1, so the main page is never marked free whatever bit 0 says.
    for (std::uint64_t i = 1; i < have && i < pages; ++i)
        if ((bytes[r.pos + i / 8] >> (i % 8) & 1) != 0) m_free.Set(static_cast<std::uint32_t>(i));
    return true;
}

// Needs the registry and the free list loaded. If two chains shared a page, Commit could free it
// as part of one and reuse it while the other still needs it. A circle is caught too, as its
// second visit finds the page used.
bool storage::ChainsDisjoint() {
    // Page 0 is the main page; every page belongs to one chain at most and
    // a page in use is never free.
    std::vector<bool> used(pages, false);
    if (pages > 0) used[0] = true;
    auto claim = [&](std::uint32_t first) {
        for (std::uint32_t page = first, steps = 0; page != 0; ++steps) {
            PageHeader h;
            if (steps >= pages || page >= pages || used[page] || m_free.Get(page) || !ReadPage(page, &h, nullptr))
                return false;
            used[page] = true;
            page = h.next;
        }
        return true;
    };
    if (!claim(m_registryPage)) return false;
    for (const auto& [name, s] : sections)
        if (!claim(s->first_page)) return false;
    return true;
}

section_t* storage::Find(const std::u16string& name) {
    auto it = sections.find(name);
    return it == sections.end() ? nullptr : it->second.get();
}

// AllocPage may return a reused page with old bytes, so the page is written again with the
// section's class and length 0.
section_t* storage::CreateSection(std::uint32_t cls, const std::u16string& name) {
    const std::uint32_t page = AllocPage();
    if (page == 0) return nullptr;
    PageHeader h;
    h.cls = cls;
    if (!WritePage(page, h, nullptr)) return nullptr;
    auto s = std::make_unique<section_t>();
    s->name = name;
    s->class_ = cls;
    s->first_page = page;
    s->owner = this;
    section_t* raw = s.get();
    // An existing section of the same name is destroyed here, and pointers to it end with it.
    sections[name] = std::move(s);
    dirty = true;
    return raw;
}

// ---- opening, recovery and commit ---------------------------------------------

bool storage::Recover() {
    const std::u16string jp = JournalPath();
    if (GetFileAttributesW(jp.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    HANDLE j = CreateFileW(jp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (j == INVALID_HANDLE_VALUE) return false;
    const std::uint64_t len = FileLength(j);
    std::uint8_t head[kJournalHeader] = {};
    bool ok = true;
    if (len < kJournalHeader) {
        // Cut off while it was started: no page was written after it.
    } else if (!ReadAt(j, 0, head, kJournalHeader)) {
        ok = false;
    } else if (LoadUInt32BE(head) == kJournalMagic) {
        const std::uint32_t oldPages = LoadUInt32BE(head + 8);
        std::uint8_t entry[kJournalEntry];
        // Only whole entries count: a page is overwritten only after its copy
        // is complete in the journal.
        for (std::uint64_t at = kJournalHeader; ok && at + kJournalEntry <= len; at += kJournalEntry) {
            ok = ReadAt(j, at, entry, kJournalEntry);
            const std::uint32_t page = ok ? LoadUInt32BE(entry) : 0;
            if (ok && page < oldPages)
                ok = WriteAt(file, static_cast<std::uint64_t>(page) * PAGE_SIZE, entry + 4, PAGE_SIZE);
        }
        ok = ok && SeekTo(file, static_cast<std::uint64_t>(oldPages) * PAGE_SIZE) && SetEndOfFile(file) &&
             FlushFileBuffers(file);
    } else {
        ok = false;  // not ours: leave both files alone
    }
    CloseHandle(j);
    return ok && DeleteFileW(jp.c_str()) != FALSE;
}

namespace {
// Creates the folders of a Windows path text up to its last separator.
bool MakeFolders(const std::u16string& path) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != u'\\' && path[i] != u'/') continue;
        if (i == 2 && path[1] == u':') continue;
        const std::u16string folder = path.substr(0, i);
        if (folder.empty() || folder.back() == u':') continue;
        const DWORD a = GetFileAttributesW(folder.c_str());
        if (a != INVALID_FILE_ATTRIBUTES) {
            if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
            continue;
        }
        // Another process may create the folder between the attribute check and this call, so
        // already existing counts as success.
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}
}  // namespace

// Has three outcomes. False refuses the open with a message. True with a valid handle is a usable
// storage. True with no handle gives an object on which storage_failed is true and page calls
// fail, and whose Commit has nothing to do.
bool storage::Open() {
    if (!MakeFolders(m_path)) {
        t_lastError = "Can't create the path for storage";
        return false;
    }
    file = CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        file = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;  // no file: every page operation fails
    // Must precede the length and main page reads, since a rollback can change both.
    if (!Recover()) {
        t_lastError = "storage::Can't recover from the journal";
        return false;
    }
    const std::uint64_t length = FileLength(file);
    if (length == 0) {
        // A new file: pages 1 to 4 free, page 0 written at close.
        pages = 0;
        m_committedPages = 0;
        PageHeader zero;
        // Writing page 4 first makes the count 5 and starts a journal that records 0 old pages.
        if (!WritePage(kReservedPages - 1, zero, nullptr)) {
            t_lastError = "storage::Can't write main page";
            return false;
        }
        m_free.Clear(0);
        m_free.Flip(1, kReservedPages - 1);
        // With pages 1 to 4 free, the lowest is taken each time: remap gets page 1 and freelist
        // page 2.
        if (CreateSection(0, u"remap") == nullptr) {
            t_lastError = "storage::Can't create remap";
            return false;
        }
        if (CreateSection(0, u"freelist") == nullptr) {
            t_lastError = "storage::Can't create freelist";
            return false;
        }
        return true;
    }
    std::uint8_t main[PAGE_SIZE];
    if (length < PAGE_SIZE || !ReadAt(file, 0, main, PAGE_SIZE)) {
        CloseHandles();  // not a storage file: leave it as it is
        return true;
    }
    if (LoadUInt32BE(main + 20) != 1) {
        t_lastError = "storage::illegal file version";
        return false;
    }
    if (length % PAGE_SIZE != 0 || std::memcmp(main + 16, "STRG", 4) != 0 || length / PAGE_SIZE > 0xFFFFFFFFull) {
        CloseHandles();
        return true;
    }
    // Set before the registry is read, because ReadPage refuses every page at or above this count.
    pages = static_cast<std::uint32_t>(length / PAGE_SIZE);
    m_committedPages = pages;
    m_registryPage = LoadUInt32BE(main + 24);
    m_reserved = LoadUInt32BE(main + 28);
    if (m_registryPage >= pages || !LoadRegistry()) {
        t_lastError = "storage::Can't load registry";
        return false;
    }
    if (!LoadFreeList()) {
        t_lastError = "storage::Can't load freelist";
        return false;
    }
    if (!ChainsDisjoint()) {
        t_lastError = "storage::Can't load registry";
        return false;
    }
    failed = false;
    Map(length, main);
    return true;
}

void storage::Map(std::uint64_t length, const std::uint8_t* mainPage) {
    // Opened again by its path: only a file of the same length and main
    // page is taken for the one open. Without a mapping every page is read.
    const std::string host = win32::HostPath(m_path);
    if (host.empty()) return;
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    void* at = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == length)
        at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (at == MAP_FAILED) return;
    m_map = static_cast<const std::uint8_t*>(at);
    // Set before the comparison, since Unmap computes the length to release from it.
    m_mappedPages = pages;
    if (std::memcmp(m_map, mainPage, PAGE_SIZE) != 0) Unmap();
}

void storage::Unmap() {
    if (m_map != nullptr) ::munmap(const_cast<std::uint8_t*>(m_map), std::size_t{m_mappedPages} * PAGE_SIZE);
    m_map = nullptr;
    m_mappedPages = 0;
}

// The journal's deletion is the moment the session becomes permanent; on any earlier return the
// journal remains and the next open goes back to the old state.
bool storage::Commit() {
    if (file == INVALID_HANDLE_VALUE) return true;
    if (failed) return false;
    if (!dirty) return true;
    section_t* fl = Find(u"freelist");
    if (fl == nullptr) {
        auto s = std::make_unique<section_t>();
        s->name = u"freelist";
        s->owner = this;
        fl = s.get();
        sections[s->name] = std::move(s);
    }
    // The old chains are freed first; their pages may carry the new ones
    // (their old contents are in the journal).
    if (fl->first_page != 0 && !FreeChain(fl->first_page)) return false;
    if (m_registryPage != 0 && !FreeChain(m_registryPage)) return false;
    // Pages are taken for both chains before either is written, so that the
    // free list records every one of them.
    const std::size_t regBytes = SerializeRegistry().size();
    std::vector<std::uint32_t> regPages, flPages;
    for (std::size_t n = 0; n < (regBytes + PAGE_BUFLEN - 1) / PAGE_BUFLEN; ++n) regPages.push_back(TakePage());
    // Taking a page can itself lengthen the file and so the bitmap, hence the need is computed
    // anew each round. With 100 pages it is 4 + 108 / 8 = 17 bytes.
    for (;;) {
        const std::size_t need = 4 + (static_cast<std::size_t>(pages) + 1 + 7) / 8;
        if (flPages.size() * PAGE_BUFLEN >= need) break;
        flPages.push_back(TakePage());
    }
    fl->first_page = flPages.front();
    m_registryPage = regPages.front();
    // Serialized only now, because the registry records the free list's new first page, set just
    // above.
    if (!WriteChainOn(regPages, kClassRegistry, SerializeRegistry())) return false;
    if (!WriteChainOn(flPages, kClassFreeList, SerializeFreeList())) return false;
    // The main page's length word is 0; its data area is written whole.
    std::uint8_t main[PAGE_SIZE] = {};
    StoreUInt32BE(main, kClassMain);
    std::memcpy(main + 16, "STRG", 4);
    StoreUInt32BE(main + 20, 1);
    StoreUInt32BE(main + 24, m_registryPage);
    StoreUInt32BE(main + 28, m_reserved);
    // The flush must come before the journal is deleted; otherwise a crash could leave
    // half-written pages with nothing to restore them from.
    if (!WriteRaw(0, main) || !FlushFileBuffers(file)) return false;
    CloseHandle(m_journal);
    m_journal = INVALID_HANDLE_VALUE;
    return DeleteFileW(JournalPath().c_str()) != FALSE;
}

void storage::CloseHandles() {
    Unmap();
    if (m_journal != INVALID_HANDLE_VALUE) CloseHandle(m_journal);
    m_journal = INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
}

// ---- the process-wide table and the C-style entry points ----------------------

namespace {
// Held through the whole of an open or a last close, so a thread opening the same path waits until
// the old object has committed and closed its file.
std::mutex g_tableLock;
std::map<std::u16string, storage*>& OpenFiles() {
    static std::map<std::u16string, storage*> table;
    return table;
}
}  // namespace

// The pointer refers to this thread's string and holds until the next storage_open on the thread,
// which clears it.
const char* storage_last_error() { return t_lastError.c_str(); }

storage* storage_open(const WCHAR* path) {
    t_lastError.clear();
    if (path == nullptr || *path == 0) {
        t_lastError = "Can't create the path for storage";
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_tableLock);
    const std::u16string key(path);
    auto it = OpenFiles().find(key);
    if (it != OpenFiles().end()) {
        std::lock_guard<std::mutex> g(it->second->lock);
        ++it->second->refs;
        return it->second;
    }
    auto s = std::make_unique<storage>(key);
    if (!s->Open()) {
        // Whatever this session wrote is undone by the journal at the next open.
        s->CloseHandles();
        return nullptr;
    }
    // Entered in the table while the unique_ptr still owns the object, so an exception from the
    // map does not leak it.
    OpenFiles()[key] = s.get();
    return s.release();
}

// The caller's pointer is cleared even when -1 is returned. With two opens, the first close only
// lowers refs to 1 and returns 0; the second commits and reports its result.
int storage_close(storage** ps) {
    if (ps == nullptr || *ps == nullptr) return -1;
    storage* s = *ps;
    *ps = nullptr;
    std::lock_guard<std::mutex> guard(g_tableLock);
    auto it = OpenFiles().find(s->m_path);
    if (it == OpenFiles().end() || it->second != s) return -1;
    {
        // This guard has its own block because the mutex is a member of s and must be released
        // before s is deleted.
        std::lock_guard<std::mutex> g(s->lock);
        if (--s->refs > 0) return 0;
    }
    OpenFiles().erase(it);
    const bool ok = s->Commit();
    delete s;
    return ok ? 0 : -1;
}

bool storage_failed(const storage* s) { return s == nullptr || s->file == INVALID_HANDLE_VALUE || s->failed; }

std::uint32_t storage_page_count(const storage* s) { return s != nullptr ? s->pages : 0; }

// A null name asks for the only section besides remap and freelist. It is answered only when there
// are exactly three sections; with more the choice would be ambiguous.
section_t* storage_find_section(storage* s, const WCHAR* name) {
    if (s == nullptr) return nullptr;
    std::lock_guard<std::mutex> g(s->lock);
    if (name != nullptr) return s->Find(name);
    if (s->sections.size() != 3) return nullptr;
    for (auto& [n, sec] : s->sections)
        if (n != u"remap" && n != u"freelist") return sec.get();
    return nullptr;
}

section_t* storage_create_section(storage* s, std::uint32_t class_, const WCHAR* name) {
    if (s == nullptr) return nullptr;
    std::lock_guard<std::mutex> g(s->lock);
    return s->CreateSection(class_, name != nullptr ? std::u16string(name) : std::u16string());
}

// The buffer needs PAGE_BUFLEN bytes, not just the length returned.
int section_read_page(section_t* section, std::uint32_t page, std::uint8_t* buffer, std::uint32_t* length) {
    *length = 0;
    if (section == nullptr || section->owner == nullptr) return -1;
    storage* s = section->owner;
    std::lock_guard<std::mutex> g(s->lock);
    PageHeader h;
    if (page == 0 || !s->ReadPage(page, &h, buffer) || h.length > PAGE_BUFLEN) return -1;
    *length = h.length;
    return 0;
}

// Reads part of a page's data area without looking at its stored length. Checking from first keeps
// PAGE_BUFLEN - from from wrapping. The 16 header bytes are skipped, so from = 100 starts at byte
// 116 of the page.
int section_read_span(section_t* section, std::uint32_t page, std::uint32_t from, std::uint32_t n,
                      std::uint8_t* buffer) {
    if (section == nullptr || section->owner == nullptr || page == 0 || from > PAGE_BUFLEN || n > PAGE_BUFLEN - from)
        return -1;
    storage* s = section->owner;
    std::lock_guard<std::mutex> g(s->lock);
    if (s->file == INVALID_HANDLE_VALUE || page >= s->pages) return -1;
    if (const std::uint8_t* view = s->View(page); view != nullptr) {
        std::memcpy(buffer, view + 16 + from, n);
        return 0;
    }
    if (!ReadAt(s->file, std::uint64_t{page} * PAGE_SIZE + 16 + from, buffer, n)) {
        s->failed = true;
        return -1;
    }
    return 0;
}

// Gives the page without a copy, or null when it is not mapped or was written in this session;
// section_read_page serves that case. The pointer refers to the mapping, which ends at the last
// close, and its bytes stand for the page only until the page is written.
const std::uint8_t* section_view_page(section_t* section, std::uint32_t page, std::uint32_t* length) {
    if (section == nullptr || section->owner == nullptr || page == 0) return nullptr;
    storage* s = section->owner;
    std::lock_guard<std::mutex> g(s->lock);
    if (s->file == INVALID_HANDLE_VALUE || s->failed || page >= s->pages) return nullptr;
    const std::uint8_t* view = s->View(page);
    if (view == nullptr) return nullptr;
    const std::uint32_t n = LoadUInt32BE(view + 4);
    if (n > PAGE_BUFLEN) return nullptr;
    *length = n;
    return view + 16;
}

int section_write_page(section_t* section, std::uint32_t page, const std::uint8_t* data, std::uint32_t length) {
    if (section == nullptr || section->owner == nullptr || length > PAGE_BUFLEN || page == 0) return -1;
    storage* s = section->owner;
    std::lock_guard<std::mutex> g(s->lock);
    // next and previous stay 0, so pages written here are never linked into a chain.
    PageHeader h;
    h.cls = section->class_;
    h.length = length;
    return s->WritePage(page, h, data) ? 0 : -1;
}

std::uint32_t section_alloc_page(section_t* section) {
    if (section == nullptr || section->owner == nullptr) return 0;
    storage* s = section->owner;
    std::lock_guard<std::mutex> g(s->lock);
    return s->AllocPage();
}

std::uint32_t section_first_page(const section_t* section) { return section != nullptr ? section->first_page : 0; }

// Only the record in memory changes; it reaches the file with the registry that Commit writes.
int section_set_first_page(section_t* section, std::uint32_t page) {
    if (section == nullptr) return -1;
    if (section->owner != nullptr) {
        std::lock_guard<std::mutex> g(section->owner->lock);
        section->first_page = page;
        section->owner->dirty = true;
    } else {
        section->first_page = page;
    }
    return 0;
}

// ---- UTF-8 of registry names ----------------------------------------------------

std::string storage_utf16_to_utf8(const std::u16string& text) {
    std::string out;
    for (char16_t u : text) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Accepts lead bytes for sequences of up to six bytes and fails on a sequence that is cut short or
// has a wrong continuation byte.
bool storage_utf8_to_utf16(const std::uint8_t* bytes, std::size_t n, std::u16string* out) {
    out->clear();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t lead = bytes[i++];
        std::uint32_t value;
        int more;
        if (lead < 0x80) {
            value = lead;
            more = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            value = lead & 0x1F;
            more = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            value = lead & 0x0F;
            more = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            value = lead & 0x07;
            more = 3;
        } else if ((lead & 0xFC) == 0xF8) {
            value = lead & 0x03;
            more = 4;
        } else if ((lead & 0xFE) == 0xFC) {
            value = lead & 0x01;
            more = 5;
        } else {
            return false;  // continuation byte in lead position, 0xFE, 0xFF
        }
        for (int k = 0; k < more; ++k) {
            if (i >= n || (bytes[i] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            value = value << 6 | (bytes[i++] & 0x3F);
        }
        // Keeps the low 16 bits; the encoder above writes at most three bytes per unit, which
        // always fit.
        const char16_t unit = static_cast<char16_t>(value & 0xFFFF);
        // A zero ends the name early and still counts as success; LoadRegistry steps over the full
        // stored length either way.
        if (unit == 0) break;
        *out += unit;
    }
    return true;
}
