#include "engine/core/runtime/ThreadSlots.h"

#include "platform/mfc/exceptions.h"
#include "platform/win32/threads.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace {

std::atomic<bool> g_tableGone{false};

struct TableHolder {
    CThreadSlotTable* table = nullptr;
    TableHolder() {
        auto* t = new CThreadSlotTable;
        if (t->Initialise())
            table = t;
        else
            delete t;
    }
    ~TableHolder() {
        g_tableGone.store(true);
        delete table;
    }
};

void DeleteAll(std::vector<CThreadSlotObject*>& objects) {
    for (CThreadSlotObject* o : objects) delete o;
    objects.clear();
}

void OnThreadExit(void* context) {
    if (g_tableGone.load()) return;
    CThreadSlotTable* table = nullptr;
    if (GetThreadSlotTable(&table)) table->ReleaseEntry(reinterpret_cast<std::uintptr_t>(context));
}

}  // namespace

bool CThreadSlotTable::Initialise() {
    tlsIndex_ = TlsAlloc();
    initialised_ = tlsIndex_ != TLS_OUT_OF_INDEXES;
    return initialised_;
}

CThreadSlotTable::~CThreadSlotTable() {
    std::vector<CThreadSlotObject*> doomed;
    {
        CTrackedLockGuard guard(lock_);
        for (Entry& e : entries_) {
            for (DWORD c = 0; c < kColumns; ++c)
                if (e.objects[c]) doomed.push_back(e.objects[c]);
            delete[] e.objects;
        }
        entries_.clear();
        for (BYTE& c : columns_) c = 0;
    }
    DeleteAll(doomed);
    if (initialised_) TlsFree(tlsIndex_);
}

bool CThreadSlotTable::AllocSlot(DWORD* column) {
    CTrackedLockGuard guard(lock_);
    for (DWORD c = 0; c < kColumns; ++c) {
        if (!columns_[c]) {
            columns_[c] = 1;
            if (column) *column = c;
            return true;
        }
    }
    return false;
}

CThreadSlotObject** CThreadSlotTable::AttachCallingThread() {
    if (auto** mine = static_cast<CThreadSlotObject**>(TlsGetValue(tlsIndex_))) return mine;
    CTrackedLockGuard guard(lock_);
    size_t index = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].free) {
            index = i;
            break;
        }
    }
    const bool appended = index == entries_.size();
    if (appended) {
        Entry e;
        e.objects = new CThreadSlotObject*[kColumns]();
        try {
            entries_.push_back(e);
        } catch (...) {
            delete[] e.objects;
            throw;
        }
    }
    Entry& entry = entries_[index];
    entry.free = false;
    if (!TlsSetValue(tlsIndex_, entry.objects) ||
        !win32::AtThreadExit(&OnThreadExit, reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)))) {
        TlsSetValue(tlsIndex_, nullptr);
        if (appended) {
            delete[] entry.objects;
            entries_.pop_back();
        } else {
            entry.free = true;
        }
        AfxThrowMemoryException();
    }
    return entry.objects;
}

bool CThreadSlotTable::SetValue(DWORD column, CThreadSlotObject* object) {
    bool stored = false;
    try {
        if (ColumnInUse(column)) {
            CThreadSlotObject** mine = AttachCallingThread();
            CTrackedLockGuard guard(lock_);
            if (ColumnInUse(column) && !mine[column]) {
                mine[column] = object;
                stored = true;
            }
        }
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    if (!stored) delete object;
    return stored;
}

bool CThreadSlotTable::GetValue(DWORD column, CThreadSlotObject** object) {
    if (!ColumnInUse(column)) return false;
    auto** mine = static_cast<CThreadSlotObject**>(TlsGetValue(tlsIndex_));
    if (!mine || !mine[column]) return false;
    if (object) *object = mine[column];
    return true;
}

bool CThreadSlotTable::FreeSlot(DWORD column) {
    std::vector<CThreadSlotObject*> doomed;
    {
        CTrackedLockGuard guard(lock_);
        if (!ColumnInUse(column)) return false;
        for (Entry& e : entries_) {
            if (e.objects[column]) doomed.push_back(e.objects[column]);
            e.objects[column] = nullptr;
        }
        columns_[column] = 0;
    }
    DeleteAll(doomed);
    return true;
}

size_t CThreadSlotTable::EntryCount() {
    CTrackedLockGuard guard(lock_);
    return entries_.size();
}

void CThreadSlotTable::ReleaseEntry(size_t index) {
    std::vector<CThreadSlotObject*> doomed;
    {
        CTrackedLockGuard guard(lock_);
        if (index >= entries_.size() || entries_[index].free) return;
        Entry& e = entries_[index];
        for (DWORD c = 0; c < kColumns; ++c) {
            if (e.objects[c]) doomed.push_back(e.objects[c]);
            e.objects[c] = nullptr;
        }
    }
    // Destructors run outside the lock; they may use the slots themselves.
    DeleteAll(doomed);
    {
        CTrackedLockGuard guard(lock_);
        // Objects stored by those destructors go too.
        Entry& e = entries_[index];
        for (DWORD c = 0; c < kColumns; ++c) {
            if (e.objects[c]) doomed.push_back(e.objects[c]);
            e.objects[c] = nullptr;
        }
        e.free = true;
    }
    TlsSetValue(tlsIndex_, nullptr);
    DeleteAll(doomed);
}

bool GetThreadSlotTable(CThreadSlotTable** table) {
    if (g_tableGone.load()) return false;
    static TableHolder holder;
    if (!holder.table) return false;
    if (table) *table = holder.table;
    return true;
}

bool AllocThreadSlot(DWORD* column) {
    CThreadSlotTable* t = nullptr;
    return GetThreadSlotTable(&t) && t->AllocSlot(column);
}

bool SetThreadSlotValue(DWORD column, CThreadSlotObject* object) {
    CThreadSlotTable* t = nullptr;
    if (!GetThreadSlotTable(&t)) {
        delete object;
        return false;
    }
    return t->SetValue(column, object);
}

bool GetThreadSlotValue(DWORD column, CThreadSlotObject** object) {
    CThreadSlotTable* t = nullptr;
    return GetThreadSlotTable(&t) && t->GetValue(column, object);
}

bool FreeThreadSlot(DWORD column) {
    CThreadSlotTable* t = nullptr;
    return GetThreadSlotTable(&t) && t->FreeSlot(column);
}
