// A field value of any numeric or text kind as a signed 64-bit integer:
// fixed decimals and doubles cut toward zero, texts read as decimal
// integers (WideStrToInt64), null values as 0. Dates and the handle kinds
// give no result.
//
//   LONGLONG id = 0;
//   CInt64ValueVisitor toInt;
//   if (RunVisitor(toInt, value, id)) ...
#pragma once

#include "engine/core/values/FieldValue.h"

class CInt64ValueVisitor : public CTargetVisitor<LONGLONG> {
public:
    using CTargetVisitor::CTargetVisitor;
    void VisitFixed(const CFixedFieldValue& value) override;
    void VisitText(const CTextFieldValue& value) override;
    void VisitKind5(const CKind5FieldValue& value) override;
    void VisitInt(const CIntFieldValue& value) override;
    void VisitDouble(const CDoubleFieldValue& value) override;

private:
    void Put(LONGLONG value) {
        *m_target = value;
        m_done = true;
    }
};
