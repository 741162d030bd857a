// Per-thread data blocks: parts of the engine that need scratch data per
// thread declare a CThreadDataItem (normally a static object). Every thread
// that asks for an item's data gets one block holding the data of all
// declared items at fixed offsets, built on first use and deleted when the
// thread ends.
//
// Items register and unregister while no other thread uses its block (at
// static initialisation and exit): a change of the item set drops every
// thread's block, since the layout changes; blocks are then built anew.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>

class CThreadDataItem {
public:
    // Builds the item's data in place at data; false on failure.
    virtual bool Construct(void* data) = 0;
    virtual void Destroy(void* data) = 0;
    virtual size_t GetSize() const = 0;

    // Adds the item: its offset is the current total, which grows by the
    // size rounded up to a multiple of 8; returns the rounded size.
    size_t Register();
    // Removes the item (a no-op when it is not registered).
    void Unregister();

    // Offset in the block; -1 while unregistered.
    std::ptrdiff_t Offset() const { return offset_; }

protected:
    CThreadDataItem() = default;
    virtual ~CThreadDataItem() = default;
    CThreadDataItem(const CThreadDataItem&) = delete;
    CThreadDataItem& operator=(const CThreadDataItem&) = delete;

private:
    friend struct ThreadDataRegistry;
    friend bool CreateThreadDataBlock();
    CThreadDataItem* next_ = nullptr;
    std::ptrdiff_t offset_ = -1;
};

// The item's data in the calling thread's block, building the block on
// first use. A block that cannot be had is retried after 200 ms, three
// attempts in all; then null.
void* GetThreadData(CThreadDataItem* item);

// Builds and stores the calling thread's block; false when there is no slot
// column, the thread has a block already, or an item fails to construct.
bool CreateThreadDataBlock();

// Total block size of the registered items (bytes).
size_t GetThreadDataBlockSize();
