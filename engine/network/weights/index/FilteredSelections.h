// A stream of block selections filtered by a condition: for each key (a
// block) of the input, the selection of its records for which the
// condition holds.
#pragma once

#include "engine/network/weights/index/QueryEvaluator.h"

class CFilteredKeySelections final : public ISelectionStream {
public:
    // False, reported, when already open or the condition does not compile
    // against the table (a field it lacks among the causes).
    bool Open(CMyUnkPtr<ISelectionStream> keys, CMyUnkPtr<CRoutingTableBase> table, const WCHAR* condition,
              CIMErrorInfo* error = nullptr);
    void First() override;
    // A key whose records all fail gives an empty selection; a block that
    // cannot be read ends the stream (LastError).
    bool GetNext(CMyUnkPtr<ISelection>& out) override;
    bool IsAtEnd() const override { return !m_open || m_keys->IsAtEnd(); }
    bool SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) override;
    const CIMErrorInfo& LastError() const { return m_error; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    bool Filter(const CMyUnkPtr<ISelection>& in, CMyUnkPtr<ISelection>& out);

    CMyUnkMember<CFilteredKeySelections> m_member{this, FALSE};
    bool m_open = false;
    CMyUnkPtr<ISelectionStream> m_keys;
    CMyUnkPtr<CRoutingTableBase> m_table;
    CConditionScanner m_scanner;
    CIMErrorInfo m_error;
};
