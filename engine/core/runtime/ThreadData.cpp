#include "engine/core/runtime/ThreadData.h"

#include "engine/core/runtime/ThreadSlots.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/threads.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

struct ThreadDataRegistry {
    CThreadDataItem* head = nullptr;
    size_t total = 0;
    bool slotAllocated = false;
    DWORD column = 0;

    void DropBlocks() {
        if (slotAllocated) FreeThreadSlot(column);
        slotAllocated = false;
    }
    void AllocColumn() { slotAllocated = AllocThreadSlot(&column); }

    static ThreadDataRegistry*& Instance() {
        static ThreadDataRegistry* registry = nullptr;
        return registry;
    }
};

namespace {

// One thread's block: the items it was built with and their bytes.
class CThreadDataBlock : public CThreadSlotObject {
public:
    CThreadDataBlock(std::vector<std::pair<CThreadDataItem*, std::ptrdiff_t>> items, size_t size)
        : items_(std::move(items)), bytes_(new BYTE[size == 0 ? 1 : size]) {}

    ~CThreadDataBlock() override {
        for (size_t i = 0; i < built_; ++i) items_[i].first->Destroy(bytes_ + items_[i].second);
        delete[] bytes_;
    }

    // Constructs every item in list order; on failure the items built so
    // far are destroyed again.
    bool Build() {
        for (; built_ < items_.size(); ++built_) {
            bool ok = false;
            try {
                ok = items_[built_].first->Construct(bytes_ + items_[built_].second);
            } catch (CException* e) {
                e->Delete();
            } catch (const std::bad_alloc&) {
            }
            if (!ok) {
                for (size_t i = 0; i < built_; ++i) items_[i].first->Destroy(bytes_ + items_[i].second);
                built_ = 0;
                return false;
            }
        }
        return true;
    }

    BYTE* Bytes() const { return bytes_; }

private:
    std::vector<std::pair<CThreadDataItem*, std::ptrdiff_t>> items_;
    BYTE* bytes_;
    size_t built_ = 0;
};

CThreadDataBlock* CallingThreadBlock(const ThreadDataRegistry* r) {
    CThreadSlotObject* o = nullptr;
    if (!r || !r->slotAllocated || !GetThreadSlotValue(r->column, &o)) return nullptr;
    return static_cast<CThreadDataBlock*>(o);
}

}  // namespace

size_t CThreadDataItem::Register() {
    ThreadDataRegistry*& r = ThreadDataRegistry::Instance();
    if (!r) {
        r = new ThreadDataRegistry;
        r->AllocColumn();
    } else if (offset_ < 0) {
        // Existing blocks lack room for the new item.
        r->DropBlocks();
        r->AllocColumn();
    }
    const size_t rounded = (GetSize() + 7) / 8 * 8;
    if (offset_ >= 0) return rounded;
    next_ = r->head;
    r->head = this;
    offset_ = static_cast<std::ptrdiff_t>(r->total);
    r->total += rounded;
    return rounded;
}

void CThreadDataItem::Unregister() {
    ThreadDataRegistry*& r = ThreadDataRegistry::Instance();
    if (!r || offset_ < 0) return;
    r->DropBlocks();
    for (CThreadDataItem** p = &r->head; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
    next_ = nullptr;
    offset_ = -1;
    if (!r->head) {
        delete r;
        r = nullptr;
        return;
    }
    // The remaining items keep their offsets; their blocks are built anew.
    r->AllocColumn();
}

bool CreateThreadDataBlock() {
    try {
        ThreadDataRegistry* r = ThreadDataRegistry::Instance();
        if (!r || !r->slotAllocated || CallingThreadBlock(r)) AfxThrowNotSupportedException();
        std::vector<std::pair<CThreadDataItem*, std::ptrdiff_t>> items;
        for (CThreadDataItem* i = r->head; i; i = i->next_) items.emplace_back(i, i->Offset());
        auto* block = new CThreadDataBlock(std::move(items), r->total);
        if (!block->Build()) {
            delete block;
            return false;
        }
        return SetThreadSlotValue(r->column, block);  // deletes the block on failure
    } catch (CException* e) {
        e->Delete();
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void* GetThreadData(CThreadDataItem* item) {
    if (!item || item->Offset() < 0) return nullptr;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) Sleep(200);
        ThreadDataRegistry* r = ThreadDataRegistry::Instance();
        CThreadDataBlock* block = CallingThreadBlock(r);
        if (!block && CreateThreadDataBlock()) block = CallingThreadBlock(r);
        if (block) return block->Bytes() + item->Offset();
    }
    return nullptr;
}

size_t GetThreadDataBlockSize() {
    const ThreadDataRegistry* r = ThreadDataRegistry::Instance();
    return r ? r->total : 0;
}
