/*
 * Passes each block selection of an input stream through a compiled condition and hands on a new
 * selection of the records that pass. Open compiles the condition and takes over the stream; after
 * that GetNext and SeekTo fetch an input selection and both go through Filter. An exception in
 * Filter is stored in m_error and closes the stream, so IsAtEnd turns true and First does nothing.
 */
#include "engine/network/weights/index/FilteredSelections.h"

#include "engine/core/runtime/Exceptions.h"

bool CFilteredKeySelections::Open(CMyUnkPtr<ISelectionStream> keys, CMyUnkPtr<CRoutingTableBase> table,
                                  const WCHAR* condition, CIMErrorInfo* error) {
    if (m_open || keys.IsEmpty() || table.IsEmpty()) return false;
    return Guarded(
        [&] {
            // Compiled before the members are set, so a condition that fails leaves the stream
            // closed and Open can be tried again.
            m_scanner.Prepare(*table, condition);
            m_keys = std::move(keys);
            m_table = std::move(table);
            m_open = true;
            m_keys->First();
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

void CFilteredKeySelections::First() {
    if (m_open) m_keys->First();
}

bool CFilteredKeySelections::Filter(const CMyUnkPtr<ISelection>& in, CMyUnkPtr<ISelection>& out) {
    return Guarded(
        [&] {
            std::uint32_t key = 0;
            in->GetKey(&key);
            std::vector<std::uint32_t> passing;
            // A complete selection stands for the whole block, so ordinals 0 to n - 1 are tested;
            // otherwise only the listed records are, in the iterator's order.
            if (in->IsComplete()) {
                const std::uint32_t n = m_scanner.BlockRecordCount(key);
                for (std::uint32_t o = 0; o < n; ++o)
                    if (m_scanner.Test(key, o)) passing.push_back(o);
            } else {
                CMyUnkPtr<IRecordIterator> records;
                if (!in->GetIterator(records)) ThrowIMException(-16);
                std::uint32_t o = 0;
                for (records->Reset(); records->Next(&o);)
                    if (m_scanner.Test(key, o)) passing.push_back(o);
            }
            CMyUnkPtr<IRecordIterator> list;
            CreateCounted<CIdListIterator>(list, std::move(passing));
            CreateCounted<CRecordSelection>(out, key, std::move(list));
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, &m_error);
            m_open = false;
            return false;
        });
}

bool CFilteredKeySelections::GetNext(CMyUnkPtr<ISelection>& out) {
    CMyUnkPtr<ISelection> in;
    if (IsAtEnd() || !m_keys->GetNext(in)) return false;
    return Filter(in, out);
}

bool CFilteredKeySelections::SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) {
    CMyUnkPtr<ISelection> in;
    if (!m_open || !m_keys->SeekTo(key, in)) return false;
    return Filter(in, out);
}
