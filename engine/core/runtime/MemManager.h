// Page pool and paged arena.
//
// genMemManager keeps equal-sized pages on two intrusive lists (free and
// used) and recycles them; CPagedArena carves 8-byte multiples out of pages
// borrowed from a pool and gives whole pages back at once.
//
// Page block, as allocated (pointers are 64-bit here, so the header that
// holds the list links is 16 bytes rather than 8; the block is allocated 8
// bytes longer so that callers still get pageSize - 8 usable bytes):
//
//   +0   PageLink** prev   address of the previous element's forward pointer
//   +8   PageLink*  next   next page on the same list
//   +16  usable part, pageSize - 8 bytes, 16-byte aligned
//
// Arena page (inside a usable part): the first 8 bytes link the arena's page
// chain, pieces follow from +8, each 8-aligned. So a page of capacity C serves
// pieces of up to C - 8 bytes (4096-byte pages: 4080); larger requests are
// allocated by themselves behind an 8-byte link word.
#pragma once

#include <cstdint>

#include "platform/win32/threads.h"
#include "platform/win32/types.h"

class genMemManager {
public:
    // Usable part of a page: its address and size (pageSize - 8).
    struct Page {
        BYTE* data;
        std::int32_t size;
    };

    // pageSize counts an 8-byte page header, as callers size their pages; it
    // must be at least 16.
    explicit genMemManager(std::uint32_t pageSize);
    genMemManager(const genMemManager&) = delete;
    genMemManager& operator=(const genMemManager&) = delete;

    // Slot 0: the first free page, or a new one; linked at the head of the
    // used list. data is null (size still pageSize - 8) when a new page cannot
    // be allocated.
    virtual Page GetPage();
    // Slot 1: moves the page of a usable pointer from the list it is on to the
    // head of the free list. Null is ignored.
    virtual void ReturnPage(void* data);
    // Slot 2: moves every used page to the free list.
    virtual void ReturnAll();
    // Slot 3: frees every page of both lists (pointers handed out die).
    virtual void FreeAll();
    // Slot 4: frees every page of the free list.
    virtual void FreeUnused();
    // Slot 5: pageSize - 8.
    virtual std::int32_t GetPageCapacity() const;
    // Frees both lists.
    virtual ~genMemManager();

    // The names the index engine uses for slots 2, 4 and 5.
    void ReleaseAll() { ReturnAll(); }
    void FreeSpare() { FreeUnused(); }
    std::int32_t GetUsableSize() const { return GetPageCapacity(); }

    std::uint32_t GetPageSize() const noexcept { return m_pageSize; }

private:
    struct PageLink;
    static void Unlink(PageLink* page) noexcept;
    static void PushFront(PageLink*& head, PageLink* page) noexcept;
    static void FreeList(PageLink*& head) noexcept;

    std::uint32_t m_pageSize;
    PageLink* m_free = nullptr;
    PageLink* m_used = nullptr;
};

// Arena of 8-byte multiples on pages of a pool. The pool must outlive the
// arena. Pieces are never freed one by one.
class CPagedArena {
public:
    // pool may be null: every piece is then allocated by itself.
    explicit CPagedArena(genMemManager* pool);
    CPagedArena(const CPagedArena&) = delete;
    CPagedArena& operator=(const CPagedArena&) = delete;
    ~CPagedArena();  // Reset

    // n rounded up to a multiple of 8; null when no memory could be had.
    void* Alloc(std::uint32_t n);
    // Returns the retired pages to the pool and retires the current ones:
    // pieces allocated before the last Rewind stay valid until the next one.
    void Rewind();
    // Returns the retired pages to the pool.
    void ReleaseRetired();
    // Returns every page to the pool and frees the large pieces.
    void Reset();

    // The names the index engine uses for the same operations.
    void SetAside() { Rewind(); }
    void ReturnSetAside() { ReleaseRetired(); }
    void Clear() { Reset(); }

private:
    void ReturnChain(BYTE*& chain) noexcept;

    genMemManager* m_pool;
    std::int64_t m_left = 0;       // bytes left on the current page
    BYTE* m_pages = nullptr;       // current generation, newest first
    BYTE* m_next = nullptr;        // start of the next piece
    BYTE* m_retired = nullptr;     // previous generation
    BYTE* m_large = nullptr;       // pieces allocated by themselves
    std::int32_t m_pageCapacity;   // the pool's GetPageCapacity, 0 without pool
};

namespace kvodb_index {

// Pool of 4096-byte pages with a lock of its own: slots 0 to 4 run under it,
// the capacity without. The lock is recursive, so callers may hold it
// (GetCriticalSection) across several calls.
class memManager : public genMemManager {
public:
    memManager();
    ~memManager() override;

    Page GetPage() override;
    void ReturnPage(void* data) override;
    void ReturnAll() override;
    void FreeAll() override;
    void FreeUnused() override;

    LPCRITICAL_SECTION GetCriticalSection() noexcept { return &m_lock; }

private:
    CRITICAL_SECTION m_lock;
};

}  // namespace kvodb_index
