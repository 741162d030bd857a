/*
 * Recycles equal-sized pages between a used and a free list, builds a bump allocator on them, and
 * adds a pool variant that locks around each call. A page handed out stays linked in its pool,
 * which can therefore take it back or free it without the borrower. The arena chains its pages
 * through their first usable word, apart from the pool's own links, and goes through the pool's
 * virtual methods. Its pieces must not be used once the pool has run ReturnAll or FreeAll.
 */
#include "engine/core/runtime/MemManager.h"

#include <cassert>
#include <cstring>
#include <new>

// ---------------------------------------------------------------- genMemManager

struct genMemManager::PageLink {
    PageLink** prev;  // the forward pointer that points at this page
    PageLink* next;
};

namespace {

// Bytes the 16-byte header adds over the 8 bytes that pageSize counts.
constexpr std::uint32_t kHeaderGrowth = 8;
// The part of the header that pageSize already counts: 4096 gives 4088 usable bytes in a block of
// 4104.
constexpr std::uint32_t kCountedHeader = 8;

}  // namespace

genMemManager::genMemManager(std::uint32_t pageSize) : m_pageSize(pageSize) {
    static_assert(sizeof(PageLink) == kCountedHeader + kHeaderGrowth, "page header layout");
    assert(pageSize >= 16);
}

genMemManager::~genMemManager() {
    FreeList(m_used);
    FreeList(m_free);
}

// prev addresses either a list head or the predecessor's next, so one store removes the page from
// whichever list it is on, first element included.
void genMemManager::Unlink(PageLink* page) noexcept {
    *page->prev = page->next;
    if (page->next) page->next->prev = page->prev;
    page->prev = nullptr;
    page->next = nullptr;
}

// The first page keeps the address of the head itself, so the manager must stay at a fixed address
// while it has pages.
void genMemManager::PushFront(PageLink*& head, PageLink* page) noexcept {
    page->next = head;
    page->prev = &head;
    // Must come before head is overwritten, while it still names the old first page.
    if (head) head->prev = &page->next;
    head = page;
}

// Leaves the prev of the following page stale, which is harmless only because the whole list goes.
void genMemManager::FreeList(PageLink*& head) noexcept {
    while (PageLink* page = head) {
        head = page->next;
        page->~PageLink();
        ::operator delete(page);
    }
}

genMemManager::Page genMemManager::GetPage() {
    const std::int32_t capacity = genMemManager::GetPageCapacity();
    PageLink* page = m_free;
    if (page) {
        Unlink(page);
    } else {
        void* raw = ::operator new(static_cast<std::size_t>(m_pageSize) + kHeaderGrowth, std::nothrow);
        if (!raw) return Page{nullptr, capacity};
        page = new (raw) PageLink{nullptr, nullptr};
    }
    PushFront(m_used, page);
    return Page{reinterpret_cast<BYTE*>(page) + sizeof(PageLink), capacity};
}

void genMemManager::ReturnPage(void* data) {
    if (!data) return;
    auto* page = reinterpret_cast<PageLink*>(static_cast<BYTE*>(data) - sizeof(PageLink));
    Unlink(page);
    PushFront(m_free, page);
}

void genMemManager::ReturnAll() {
    // Unlink advances m_used, since the first page's prev points at it; used A, B, C ends up at
    // the front of the free list as C, B, A.
    while (PageLink* page = m_used) {
        Unlink(page);
        PushFront(m_free, page);
    }
}

void genMemManager::FreeAll() {
    FreeList(m_used);
    FreeList(m_free);
}

void genMemManager::FreeUnused() { FreeList(m_free); }

std::int32_t genMemManager::GetPageCapacity() const {
    return static_cast<std::int32_t>(m_pageSize - kCountedHeader);
}

// ---------------------------------------------------------------- CPagedArena

namespace {

constexpr std::uint32_t kLinkWord = sizeof(BYTE*);  // first word of a page / large piece

BYTE* LoadLink(const BYTE* at) noexcept {
    BYTE* p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

void StoreLink(BYTE* at, BYTE* p) noexcept { std::memcpy(at, &p, sizeof p); }

}  // namespace

CPagedArena::CPagedArena(genMemManager* pool)
    : m_pool(pool), m_pageCapacity(pool ? pool->GetPageCapacity() : 0) {}

CPagedArena::~CPagedArena() { Reset(); }

void* CPagedArena::Alloc(std::uint32_t n) {
    // Rounded in 64 bits so that an n near the 32-bit limit cannot wrap to a small size; 13
    // becomes 16.
    const std::uint64_t size = (static_cast<std::uint64_t>(n) + 7) & ~std::uint64_t{7};
    if (m_pool && size + kLinkWord <= static_cast<std::uint64_t>(m_pageCapacity < 0 ? 0 : m_pageCapacity)) {
        // A piece never spans pages: with 1080 bytes left, a request for 2000 takes a new page and
        // the rest stays unused. The m_pages test matters for size 0, which would otherwise pass
        // with no page at all.
        if (m_left < static_cast<std::int64_t>(size) || !m_pages) {
            const genMemManager::Page page = m_pool->GetPage();
            if (!page.data) return nullptr;
            StoreLink(page.data, m_pages);
            m_pages = page.data;
            m_next = page.data + kLinkWord;
            m_left = m_pageCapacity - static_cast<std::int64_t>(kLinkWord);
        }
        BYTE* piece = m_next;
        m_next += size;
        m_left -= static_cast<std::int64_t>(size);
        return piece;
    }
    auto* block = static_cast<BYTE*>(::operator new(static_cast<std::size_t>(size) + kLinkWord, std::nothrow));
    if (!block) return nullptr;
    StoreLink(block, m_large);
    m_large = block;
    return block + kLinkWord;
}

void CPagedArena::ReturnChain(BYTE*& chain) noexcept {
    while (BYTE* page = chain) {
        // The link is read before the page goes back, because from then on the pool may hand it
        // out again or free it.
        chain = LoadLink(page);
        m_pool->ReturnPage(page);
    }
}

void CPagedArena::Rewind() {
    ReturnChain(m_retired);
    m_retired = m_pages;
    // With no current page, the next small Alloc borrows one instead of writing into the retired
    // generation. Large pieces are not retired; they last until Reset.
    m_pages = nullptr;
    m_next = nullptr;
    m_left = 0;
}

void CPagedArena::ReleaseRetired() { ReturnChain(m_retired); }

void CPagedArena::Reset() {
    ReturnChain(m_pages);
    ReturnChain(m_retired);
    m_next = nullptr;
    m_left = 0;
    while (BYTE* block = m_large) {
        m_large = LoadLink(block);
        ::operator delete(block);
    }
}

// ---------------------------------------------------------------- memManager

namespace kvodb_index {

namespace {

// Holds the critical section for a scope, so it is left on every return path, after the return
// value has been built.
class Locked {
public:
    explicit Locked(LPCRITICAL_SECTION cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~Locked() { LeaveCriticalSection(m_cs); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    LPCRITICAL_SECTION m_cs;
};

}  // namespace

memManager::memManager() : genMemManager(4096) { InitializeCriticalSection(&m_lock); }

memManager::~memManager() {
    {
        // The inner scope leaves the lock before it is deleted. The base destructor then finds
        // both lists empty.
        Locked hold(&m_lock);
        genMemManager::FreeAll();
    }
    DeleteCriticalSection(&m_lock);
}

genMemManager::Page memManager::GetPage() {
    Locked hold(&m_lock);
    // The qualified name bypasses virtual dispatch, which would call this override again without
    // end; the other overrides do the same.
    return genMemManager::GetPage();
}

void memManager::ReturnPage(void* data) {
    Locked hold(&m_lock);
    genMemManager::ReturnPage(data);
}

void memManager::ReturnAll() {
    Locked hold(&m_lock);
    genMemManager::ReturnAll();
}

void memManager::FreeAll() {
    Locked hold(&m_lock);
    genMemManager::FreeAll();
}

void memManager::FreeUnused() {
    Locked hold(&m_lock);
    genMemManager::FreeUnused();
}

}  // namespace kvodb_index
