// Structured storage: compound files of storages and streams
// (detail/storage_format.h draws the layout), on files or in memory.
//
// A root storage reads the file's tables when it opens and keeps the file
// open: a stream's bytes are read from it when the stream is read, and held
// in memory once the stream is changed. It writes the file only when it
// commits (the file it read stays open and as it was: the commit makes a new
// one):
// - transacted (STGM_TRANSACTED): changes stay pending until Commit, which
//   writes the whole tree to a new file beside the target (a
//   win32::TempFileName file in its folder) and moves it over the target;
//   Revert and a release without Commit drop them. A failed commit leaves
//   the file as it was, reports the cause (error info names the file) and
//   keeps the changes pending, so that it can be tried again.
// - direct (no STGM_TRANSACTED): Commit writes as above, and so does the
//   final release of the root when anything changed (a failure there cannot
//   be answered: commit first to see it).
// Storages inside a transacted root are direct within its transaction unless
// opened with STGM_TRANSACTED, which gives them a transaction of their own
// (their Commit hands the changes to the enclosing storage).
//
// StgCreateDocfile in transacted mode writes the file only at the first
// Commit (an existing file stays until then); in direct mode at once.
//
// Elements open exclusively: a stream or storage that is open cannot be
// opened again (STG_E_ACCESSDENIED) nor replaced by a create. An element
// destroyed, replaced or reverted while open answers STG_E_REVERTED. Child
// objects hold their parent storage. Names: 1 to 31 UTF-16 units, without
// '/', '\', ':' or '!'; they compare ignoring case, as the format orders
// them. Share modes between separate opens of one file are not enforced.
// Not done: CopyTo, MoveElementTo, EnumElements (com::ListStorage lists),
// SetElementTimes, STGM_CONVERT, exclusion lists, the priority mode.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/stream.h"
#include "platform/com/unknown.h"

inline constexpr IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Access, sharing and creation modes (grfMode).
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_PRIORITY 0x00040000L
#define STGM_DIRECT 0x00000000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_FAILIFTHERE 0x00000000L
#define STGM_CREATE 0x00001000L
#define STGM_CONVERT 0x00020000L
#define STGM_NOSCRATCH 0x00100000L
#define STGM_NOSNAPSHOT 0x00200000L
#define STGM_DELETEONRELEASE 0x04000000L
#define STGM_SIMPLE 0x08000000L

#define STGC_DEFAULT 0
#define STGC_OVERWRITE 1
#define STGC_ONLYIFCURRENT 2
#define STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE 4
#define STGC_CONSOLIDATE 8

#define STGTY_STORAGE 1

#ifndef STG_E_FILENOTFOUND
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002L)
#define STG_E_PATHNOTFOUND ((HRESULT)0x80030003L)
#define STG_E_INSUFFICIENTMEMORY ((HRESULT)0x80030008L)
#define STG_E_DISKISWRITEPROTECTED ((HRESULT)0x80030013L)
#define STG_E_SHAREVIOLATION ((HRESULT)0x80030020L)
#define STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050L)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057L)
#define STG_E_INVALIDHEADER ((HRESULT)0x800300FBL)
#define STG_E_INVALIDNAME ((HRESULT)0x800300FCL)
#define STG_E_UNIMPLEMENTEDFUNCTION ((HRESULT)0x800300FEL)
#define STG_E_INVALIDFLAG ((HRESULT)0x800300FFL)
#define STG_E_REVERTED ((HRESULT)0x80030102L)
#define STG_E_DOCFILECORRUPT ((HRESULT)0x80030109L)
#define STG_E_DOCFILETOOLARGE ((HRESULT)0x80030111L)
#endif

using SNB = OLECHAR**;
struct IEnumSTATSTG;

struct IStorage : IUnknown {
    static constexpr const IID& iid = IID_IStorage;
    // A new stream (STGM_SHARE_EXCLUSIVE and write access required;
    // STGM_CREATE replaces an element of that name, else
    // STG_E_FILEALREADYEXISTS); reserved values 0.
    virtual HRESULT CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                 IStream** ppstm) = 0;
    // An existing stream, at position 0 (STG_E_FILENOTFOUND).
    virtual HRESULT OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                               IStream** ppstm) = 0;
    virtual HRESULT CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                  IStorage** ppstg) = 0;
    // pstgPriority and snbExclude must be null.
    virtual HRESULT OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                                DWORD reserved, IStorage** ppstg) = 0;
    virtual HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) = 0;
    virtual HRESULT MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName,
                                  DWORD grfFlags) = 0;
    // See the header comment; STGC_* flags other than these are refused.
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) = 0;
    // Removes an element and everything in it (STG_E_FILENOTFOUND).
    virtual HRESULT DestroyElement(const OLECHAR* pwcsName) = 0;
    virtual HRESULT RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) = 0;
    virtual HRESULT SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                                    const FILETIME* pmtime) = 0;
    virtual HRESULT SetClass(REFCLSID clsid) = 0;
    virtual HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
    // Type STGTY_STORAGE and the mode; no name (pwcsName null).
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
};

// Creates a compound file (grfMode needs write access; without STGM_CREATE
// an existing file gives STG_E_FILEALREADYEXISTS). A null name makes a
// temporary file that is deleted when the root is released. Errors of the
// file system as STG_E_* codes, with error info naming the file.
HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);
// Opens a compound file. A file that is not one: STG_E_FILEALREADYEXISTS; a
// damaged one: STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT, with error info
// naming the file and the damage. pstgPriority and snbExclude must be null.
HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                       DWORD reserved, IStorage** ppstgOpen);

namespace com {

// A root storage over bytes in memory: a new empty one, or one read from a
// copy of bytes[0..size) (errors as StgOpenStorage). Its commits go to
// memory, where StorageMemoryBytes finds them.
HRESULT CreateStorageInMemory(DWORD grfMode, IStorage** out);
HRESULT OpenStorageInMemory(const void* bytes, std::size_t size, DWORD grfMode, IStorage** out);
// The compound file a memory root (or any storage in it) last committed;
// E_NOINTERFACE for a storage on a file or of another kind.
HRESULT StorageMemoryBytes(IStorage* storage, std::string& bytes);

// One element of a storage.
struct StorageElement {
    std::u16string name;
    DWORD type = 0;  // STGTY_STORAGE or STGTY_STREAM
    ULONGLONG size = 0;
};
// The elements of a storage made here, in the format's name order
// (E_NOINTERFACE for another kind, STG_E_REVERTED for a reverted one).
HRESULT ListStorage(IStorage* storage, std::vector<StorageElement>& elements);

}  // namespace com

#pragma GCC visibility pop
