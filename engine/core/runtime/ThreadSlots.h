// Per-thread object slots over one TLS index: 16 columns, and for each
// thread that stores an object an entry of 16 object pointers.
//
// Objects stored in a slot are owned by the table and deleted through their
// virtual destructor: when their column is freed, when their thread ends, or
// when the table is destroyed at process exit. A thread's entry is freed (its
// objects deleted) as the thread ends and reused by later threads.
#pragma once

#include "engine/core/runtime/TrackedLock.h"
#include "platform/win32/types.h"

#include <vector>

// Base of every object kept in a thread slot.
class CThreadSlotObject {
public:
    virtual ~CThreadSlotObject() = default;
};

class CThreadSlotTable {
public:
    static constexpr DWORD kColumns = 16;

    CThreadSlotTable() = default;
    ~CThreadSlotTable();
    CThreadSlotTable(const CThreadSlotTable&) = delete;
    CThreadSlotTable& operator=(const CThreadSlotTable&) = delete;

    // Allocates the TLS index; false when none is left.
    bool Initialise();

    bool AllocSlot(DWORD* column);
    bool SetValue(DWORD column, CThreadSlotObject* object);
    bool GetValue(DWORD column, CThreadSlotObject** object);
    bool FreeSlot(DWORD column);

    // Entries allocated so far (free or live).
    size_t EntryCount();

    // Frees the entry of an ending thread.
    void ReleaseEntry(size_t index);

private:
    struct Entry {
        bool free = true;
        CThreadSlotObject** objects = nullptr;  // kColumns pointers
    };

    bool ColumnInUse(DWORD column) const { return column < kColumns && columns_[column] != 0; }
    // The calling thread's pointer array, attached on first use.
    CThreadSlotObject** AttachCallingThread();

    BYTE columns_[kColumns] = {};
    std::vector<Entry> entries_;
    DWORD tlsIndex_ = 0xFFFFFFFFu;
    CTrackedLock lock_;
    bool initialised_ = false;
};

// The process-wide table, created (with its TLS index) on the first call;
// false for the rest of the process when no TLS index could be had.
bool GetThreadSlotTable(CThreadSlotTable** table);

// The first unused column 0-15; false when all 16 are taken.
bool AllocThreadSlot(DWORD* column);
// Stores object in the calling thread's slot of the column and takes
// ownership. False, with object deleted, when the table is missing, the
// column is above 15 or unused, the slot already holds an object (which
// stays), or the class library fails.
bool SetThreadSlotValue(DWORD column, CThreadSlotObject* object);
// The calling thread's object of the column; false when there is none.
bool GetThreadSlotValue(DWORD column, CThreadSlotObject** object);
// Deletes the column's object of every thread and marks it unused.
bool FreeThreadSlot(DWORD column);
