// Runs a target visitor over one field value: clears the visitor's result,
// points it at the caller's target, lets the value accept it (the accept
// answer itself is not looked at) and answers the visitor's result.
//
//   CWideString text;
//   CToTextVisitor toText;
//   if (RunVisitor(toText, value, text)) ...
#pragma once

#include "engine/core/values/FieldValue.h"

template <class T>
bool RunVisitor(CTargetVisitor<T>& visitor, const CFieldValue& value, T& target) {
    visitor.ClearResult();
    visitor.SetTarget(&target);
    value.Accept(visitor);
    return visitor.GetResult();
}
