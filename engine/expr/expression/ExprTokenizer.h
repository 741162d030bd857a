// The expression tokenizer: text -> tokens, with the $-parameters and the
// field names as a by-product, and the grammar's neighbour check.
#pragma once

#include "engine/expr/expression/ExprToken.h"

namespace expr {

// On success replaces the three outputs: the tokens in text order, the
// parameter name tokens (names beginning with "$") and the field name
// tokens, each name once in order of first appearance (a repeated name is
// the same token object in the token list). On failure returns false and
// leaves the outputs unchanged. Without the comparisons flag the keywords
// = <> <= >= < > are not recognised.
bool TokenizeExpression(const WCHAR* text, CExprTokenList& tokens, CExprTokenList& parameters,
                        CExprTokenList& fields, bool comparisons);

// The recognizers: each reads from rest (n characters available) into
// token and returns the number of units consumed, 0 for no match.
int MatchKeyword(const WCHAR* rest, int n, CExprToken& token, bool comparisons);
int ReadNumberToken(const WCHAR* rest, int n, CExprToken& token);
int ReadStringToken(const WCHAR* rest, int n, CExprToken& token);
int ReadDateToken(const WCHAR* rest, int n, CExprToken& token);
int ReadFunctionToken(const WCHAR* rest, int n, CExprToken& token);
int ReadNameToken(const WCHAR* rest, int n, CExprToken& token);

// True when every neighbouring pair of categories is allowed (the token
// after the last counts as kEnd).
bool CheckTokenSequence(const CExprTokenList& tokens);

}  // namespace expr
