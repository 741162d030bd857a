// Reads all a caller can read of a table (and its spatial index when one lies
// beside it); every fault must end in an exception the driver documents.
#pragma once

#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "engine/Decompressor/Decompressor.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "platform/win32/paths.h"

namespace fuzz {

using namespace kvodb_utils;

// Releases its object when the scope ends, also when an exception leaves it; null is allowed.
// Don't copy one that holds an object, as both copies would release it.
template <class T>
struct Held {
    T* p;
    ~Held() {
        if (p) p->Release();
    }
};

// Decodes and formats one logical field block by block, then reads its extents. Faults in decoding
// or formatting are dropped per block; those of the driver calls leave the function and end this
// field in ReadTable.
inline void ReadField(CTableDriver* d, const CIndexParamSet& info, int l) {
    const CLogicalField field(*d, l);
    const CLogicalFieldDescription& desc = field.desc;
    Held<ICdfFormatter9x0> f{CreateCdfFormatter(static_cast<int>(info.version), &desc, static_cast<int>(info.codePage), nullptr)};
    CPhysicalFieldDescriptor pd;
    const int p = d->GetLogicalFieldPhysicalField(l, &pd);
    // A negative physical field gets no decompressor; the block loop is then skipped, but the
    // extents are still read.
    Held<CDecompressor> dec{p >= 0 ? CreateDecompressor(&pd.compressionKind, info.version > 0x8FF) : nullptr};
    for (int b = 0; f.p && dec.p && b < info.blockCount && b < 64; ++b) {
        CBlockDescriptor bd;
        d->GetBlock(b, &bd);
        const std::int64_t size = d->GetMiniBlockSize(p, b);
        // The size comes from the table, so it is bounded at 16 MiB before memory is allocated for
        // it.
        if (size < 0 || size > (1 << 24)) continue;
        std::vector<BYTE> bytes(static_cast<std::size_t>(size) + 20);
        CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
        d->ReadMiniBlock(p, b, &buf);
        CDecodedBlock block, out;
        block.rowCount = bd.rowCount;
        CShapeSettings ss;
        if (f.p->GetShapeSettings(&ss)) {
            const std::uint32_t t = ss.shapeType % 10;
            // The last decimal digit picks the kind, so 5, 15 and 25 all give 51.
            block.valueKind = t == 3 ? 50 : t == 5 ? 51 : t == 8 ? 53 : 52;
        }
        try {
            // The decoder is told the true size, not that of the buffer with its 20 spare bytes.
            dec.p->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &block);
            f.p->Format(&block, &out);
        } catch (const char*) {
        } catch (const decore::Exception&) {
        }
    }
    if (d->HasExtent(l)) {
        CFieldExtent e;
        d->GetFieldExtent(l, &e);
        for (int b = 0; b < info.blockCount && b < 64; ++b) {
            CBlockExtent be;
            d->GetBlockExtent(l, b, &be);
        }
    }
}

// Opens the table and reads up to 64 fields, going on to the next when one fails with a documented
// exception. Running out of memory passes the inner handlers and ends the whole table. An
// exception of another type escapes to the caller, which is how an undocumented fault shows.
inline int ReadTable(const std::string& path) {
    Held<CTableDriver> d{CreateTableDriver()};
    try {
        d.p->Open(win32::FromHostPath(path).c_str(), nullptr, nullptr);
        CIndexParamSet info;
        d.p->GetTableInfo(&info);
        d.p->LoadBlocks();
        d.p->LoadLogicalFields();
        for (int l = 0; l < info.logicalFieldCount && l < 64; ++l) {
            try {
                ReadField(d.p, info, l);
            } catch (const char*) {
            } catch (const decore::Exception&) {
            }
        }
    } catch (const char*) {
    } catch (const decore::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

// A table and its spatial index as the input of the targets that read both:
// u32 length of <base>.kvo, its bytes, then the bytes of <base>.kvi.
inline std::vector<std::uint8_t> TableWithIndex(const std::string& base) {
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
    };
    // A missing index reads as no bytes, so the result then ends with the table.
    const std::vector<std::uint8_t> kvo = read(base + ".kvo"), kvi = read(base + ".kvi");
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(kvo.size() >> (8 * i)));
    out.insert(out.end(), kvo.begin(), kvo.end());
    out.insert(out.end(), kvi.begin(), kvi.end());
    return out;
}

}  // namespace fuzz
