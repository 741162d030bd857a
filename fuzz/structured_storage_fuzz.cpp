// Compound files from memory: opened, walked with every stream read, then
// changed (a stream written, the first element destroyed, a storage made)
// and committed into memory; what the writer made must open and walk again.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/com/storage.h"

namespace {

// Reads a compound file through, edits it under a transaction and demands that the committed bytes
// open once more. Walk and Change work on the same root, Walk first, so the edits fall on a
// storage whose elements have already been opened and released. Input that does not open ends the
// run quietly, while committed bytes that do not open abort it. Elements are opened with exclusive
// sharing, as structured storage requires for anything below a root.
constexpr DWORD kElementRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Every element below storage, streams read; the bytes read.
std::size_t Walk(IStorage* storage, int depth) {
    std::vector<com::StorageElement> elements;
    if (FAILED(com::ListStorage(storage, elements))) return 0;
    std::size_t total = 0;
    for (const auto& e : elements) {
        if (e.type == STGTY_STORAGE) {
            IStorage* sub = nullptr;
            // The input decides how deep storages nest, so the recursion is bounded: a storage at
            // depth 300 is still listed, but the storages inside it are not opened.
            if (depth < 300 && SUCCEEDED(storage->OpenStorage(e.name.c_str(), nullptr, kElementRead, nullptr, 0, &sub))) {
                total += Walk(sub, depth + 1);
                sub->Release();
            }
        } else {
            IStream* s = nullptr;
            if (SUCCEEDED(storage->OpenStream(e.name.c_str(), nullptr, kElementRead, 0, &s))) {
                std::string bytes;
                // A stream that fails to read adds nothing to the total and the walk goes on to
                // the next element.
                if (SUCCEEDED(com::ReadWholeStream(s, bytes, 1u << 26))) total += bytes.size();
                s->Release();
            }
        }
    }
    return total;
}

void Change(IStorage* root) {
    std::vector<com::StorageElement> elements;
    com::ListStorage(root, elements);
    // Goes before the creations below, and the first element may be a stream or a whole storage
    // with its contents.
    if (!elements.empty()) root->DestroyElement(elements.front().name.c_str());
    IStream* s = nullptr;
    if (SUCCEEDED(root->CreateStream(u"Details", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s))) {
        // 5000 bytes lie above the format's usual 4096-byte limit for mini streams, so this one
        // takes regular sectors; the 8 bytes of FIDs0 below go to the mini stream.
        const std::string text(5000, 'd');
        com::WriteWholeStream(s, text.data(), text.size());
        s->Release();
    }
    IStorage* sub = nullptr;
    if (SUCCEEDED(root->CreateStorage(u"sub", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub))) {
        if (SUCCEEDED(sub->CreateStream(u"FIDs0", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s))) {
            // The length is given by hand because the bytes contain zeros.
            com::WriteWholeStream(s, "\1\0\0\0\7\0\0\0", 8);
            s->Release();
        }
        sub->Release();
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(structured_storage) {
    IStorage* root = nullptr;
    if (FAILED(com::OpenStorageInMemory(data, size, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, &root)))
        return 0;
    Walk(root, 0);
    Change(root);
    std::string written;
    // The commit has to come first: in transacted mode the edits stay pending until then and would
    // be absent from the bytes.
    if (SUCCEEDED(root->Commit(STGC_DEFAULT)) && SUCCEEDED(com::StorageMemoryBytes(root, written))) {
        IStorage* again = nullptr;
        // What the writer made is always readable by the reader.
        if (FAILED(com::OpenStorageInMemory(written.data(), written.size(), STGM_READ, &again))) std::abort();
        Walk(again, 0);
        again->Release();
    }
    // Drops whatever is still pending, which matters when the commit failed.
    root->Revert();
    root->Release();
    return 0;
}

QUILLON_FUZZ_SEEDS(structured_storage) {
    // An empty file, and one with a regular stream, a mini stream and
    // storages three deep.
    IStorage* root = nullptr;
    for (int kind = 0; kind < 2; ++kind) {
        if (FAILED(com::CreateStorageInMemory(STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, &root))) return;
        if (kind == 1) {
            IStorage* level = root;
            // level gets a reference of its own, so the loop can release it on each round while
            // root stays valid for the commit.
            level->AddRef();
            for (const char16_t* name : {u"one", u"two", u"three"}) {
                IStream* s = nullptr;
                if (SUCCEEDED(level->CreateStream(u"data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s))) {
                    // Only the first round has level equal to root: 4500 bytes there make a
                    // regular stream, 100 bytes further down a mini stream.
                    const std::string big(level == root ? 4500 : 100, 'x');
                    com::WriteWholeStream(s, big.data(), big.size());
                    s->Release();
                }
                IStorage* next = nullptr;
                // If this fails next stays null, and the loop stops with the old level already
                // released. After three rounds the storage "three" is left empty.
                level->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &next);
                level->Release();
                level = next;
                if (!level) break;
            }
            if (level) level->Release();
        }
        std::string bytes;
        if (SUCCEEDED(root->Commit(STGC_DEFAULT)) && SUCCEEDED(com::StorageMemoryBytes(root, bytes))) w.PutText("structured_storage", bytes);
        root->Release();
    }
}
