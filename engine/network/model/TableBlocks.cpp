/*
 * Serves a table's blocks through a cursor that keeps recently used ones loaded. CreateCursor
 * bundles the opened table's stream, dictionary, directory and layout into a source, and GetBlock
 * passes that source to the block maker when its list lacks the block. Exceptions on both paths
 * end as a false answer.
 */
#include "engine/network/model/TableBlocks.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/SourceTables.h"
#include "platform/mfc/exceptions.h"

bool CTableCursor::GetBlock(std::uint32_t block, CMyUnkPtr<CTableBlock>& out, CIMErrorInfo* error) {
    for (std::size_t i = 0; i < m_loaded.size(); ++i) {
        if (m_loaded[i].block != block) continue;
        Loaded hit = std::move(m_loaded[i]);
        m_loaded.erase(m_loaded.begin() + static_cast<std::ptrdiff_t>(i));
        m_loaded.insert(m_loaded.begin(), std::move(hit));
        out = m_loaded.front().handle;
        return true;
    }
    // With no code set, a number past the end throws inside the guard instead and reaches the sink
    // from there.
    if (m_pastEndCode != 0 && block >= m_numbering->GetBlockCount()) {
        ReportErrorCode(error, m_pastEndCode);
        return false;
    }
    return Guarded(
        [&] {
            if (block >= m_numbering->GetBlockCount()) AfxThrowNotSupportedException();
            std::uint32_t rows = 0;
            m_numbering->GetBlockRecordCounts(&block, &rows, 1);
            CMyUnkPtr<CTableBlock> fresh;
            // Made before anything is dropped, so a failure leaves the list as it was.
            if (!m_maker->MakeBlock(m_source, block, rows, fresh, error)) return false;
            if (m_loaded.size() >= m_limit) {
                // The oldest block that only this list holds makes room.
                for (std::size_t i = m_loaded.size(); i-- > 0;) {
                    // A count of 1 is the list's own handle. The caller's out still counts here:
                    // with limit 1 and one reused handle, loading block 1 cannot drop block 0, so
                    // the list grows to two.
                    if (m_loaded[i].handle.Get()->GetCount() == 1) {
                        m_loaded.erase(m_loaded.begin() + static_cast<std::ptrdiff_t>(i));
                        break;
                    }
                }
            }
            m_loaded.insert(m_loaded.begin(), Loaded{block, fresh});
            out = std::move(fresh);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool CRoutingKvoTable::CreateCursor(std::uint32_t limit, CMyUnkPtr<CTableCursor>& out) {
    if (!m_opened || !m_blockMaker) return false;
    return Guarded(
        [&] {
            CTableBlockSource source;
            // The cursor keeps pointers into this table, so its source must hold the table alive.
            source.owner.Attach(&m_member, &m_member);
            source.stream = m_stream.Object();
            source.dictionary = &m_dictionary;
            source.blocks = &m_blocks;
            source.textMode = m_option;
            source.v9 = m_version >= 0x900;
            source.numbering = &m_records;
            // The layout is made at the first cursor and kept with the table.
            if (m_blockLayout.IsEmpty()) m_blockMaker->MakeLayout(source, m_blockLayout);
            source.layout = m_blockLayout;
            CreateCounted<CTableCursor>(out, std::move(source), m_records, *m_blockMaker, limit);
            return true;
        },
        [](CException*) { return false; });
}

// Needs an opened table but, unlike CreateCursor, no block maker.
bool CRoutingKvoTable::GetBlockRecords(std::uint32_t* count, std::uint32_t block) {
    if (!m_opened || !count) return false;
    return m_records.GetBlockRecordCounts(&block, count, 1);
}
