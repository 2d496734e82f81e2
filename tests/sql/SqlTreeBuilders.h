// Short builders for statement trees made by hand in the tests, so a table
// row reads close to the SQL it stands for. Each builder links the children it
// is given to the new element as their parent.
#pragma once

#include "sql/SqlTreeSelect.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx::test {

using ExprPtr = std::unique_ptr<TSQLExpression>;

// Sets the parent link and hands the child back for the owner to store. The raw Parent pointer
// still holds after a builder returns, because moving a unique_ptr does not move the element it
// owns.
template <class T>
std::unique_ptr<T> Adopt(std::unique_ptr<T> Child, TSQLElement* Parent) {
  // A null child passes through, so a caller can leave out an operand or a join condition.
  if (Child) Child->Parent = Parent;
  return Child;
}

inline std::unique_ptr<TSQLIdentifierName> Name(std::string_view N) {
  auto R = std::make_unique<TSQLIdentifierName>(nullptr);
  R->SetName(N);
  return R;
}

inline std::unique_ptr<TSQLIdentifierName> QuotedName(std::string_view N) {
  auto R = std::make_unique<TSQLIdentifierName>(nullptr);
  R->SetQuotedName(N);
  return R;
}

// An Index of -1 means no array element, which is the value the description tests for. With Index
// 2 a name A reads as Col(A[2]).
inline ExprPtr Ident(std::unique_ptr<TSQLIdentifierName> N, int32_t Index = -1) {
  auto R = std::make_unique<TSQLIdentifierExpression>(nullptr);
  R->Identifier = Adopt(std::move(N), R.get());
  R->ElementIndex = Index;
  return R;
}

inline ExprPtr Ident(std::string_view N) {
  return Ident(Name(N));
}

// Makes two nodes, the literal and the expression that owns it, so Int(5) is described as Lit(5).
inline ExprPtr Lit(std::unique_ptr<TSQLLiteral> L) {
  auto R = std::make_unique<TSQLLiteralExpression>(nullptr);
  R->Literal = Adopt(std::move(L), R.get());
  return R;
}

inline std::unique_ptr<TSQLIntegerLiteral> IntLit(int64_t V) {
  auto L = std::make_unique<TSQLIntegerLiteral>(nullptr);
  L->Value = V;
  return L;
}

inline ExprPtr Int(int64_t V) {
  return Lit(IntLit(V));
}

// Sets Value only. The description also prints a non-empty Text, so a tree that carries such a
// text reads differently.
inline ExprPtr Float(double V) {
  auto L = std::make_unique<TSQLFloatLiteral>(nullptr);
  L->Value = V;
  return Lit(std::move(L));
}

inline ExprPtr Str(std::string V) {
  auto L = std::make_unique<TSQLStringLiteral>(nullptr);
  L->Value = std::move(V);
  return Lit(std::move(L));
}

// An SQL NULL literal node, not a null pointer, which would stand for a missing operand.
inline ExprPtr Null() {
  return Lit(std::make_unique<TSQLNullLiteral>(nullptr));
}

inline ExprPtr Bin(ExprPtr L, TSQLBinaryOperation Op, ExprPtr R) {
  auto B = std::make_unique<TSQLBinaryExpression>(nullptr);
  B->Left = Adopt(std::move(L), B.get());
  B->Operation = Op;
  B->Right = Adopt(std::move(R), B.get());
  return B;
}

inline ExprPtr Un(TSQLUnaryOperation Op, ExprPtr E) {
  auto U = std::make_unique<TSQLUnaryExpression>(nullptr);
  U->Operand = Adopt(std::move(E), U.get());
  U->Operation = Op;
  return U;
}

inline ExprPtr Tern(ExprPtr L, TSQLTernaryOperation Op, ExprPtr M, ExprPtr R) {
  auto T = std::make_unique<TSQLTernaryExpression>(nullptr);
  T->Left = Adopt(std::move(L), T.get());
  T->Middle = Adopt(std::move(M), T.get());
  T->Operation = Op;
  T->Right = Adopt(std::move(R), T.get());
  return T;
}

// Parent is the element that owns List, passed apart because the children link to that element and
// not to the list. The moves leave null pointers behind in Items.
inline void AddAll(TSQLElementList& List, TSQLElement* Parent, std::vector<ExprPtr> Items) {
  for (auto& I : Items)
    List.Add(Adopt(std::move(I), Parent));
}

// ExprPtr is move-only, so a braced list of expressions does not compile as Items; fill a vector
// with push_back and move it in.
inline ExprPtr List(std::vector<ExprPtr> Items) {
  auto L = std::make_unique<TSQLListExpression>(nullptr);
  AddAll(L->List, L.get(), std::move(Items));
  return L;
}

inline ExprPtr Call(std::string Function, std::vector<ExprPtr> Args) {
  auto C = std::make_unique<TSQLFunctionCallExpression>(nullptr);
  C->FunctionName = std::move(Function);
  // With no arguments the list pointer stays as constructed. An allocated but empty list would be
  // described as Arguments=[] and would not match a tree without one.
  if (!Args.empty()) {
    C->Arguments = std::make_unique<TSQLElementList>();
    AddAll(*C->Arguments, C.get(), std::move(Args));
  }
  return C;
}

// A select field of an expression, with an optional alias.
inline std::unique_ptr<TSQLSelectField> Field(ExprPtr E, std::string_view Alias = {}) {
  auto F = std::make_unique<TSQLSelectField>(nullptr);
  F->Expression = Adopt(std::move(E), F.get());
  if (!Alias.empty()) F->AliasName = Adopt(Name(Alias), F.get());
  return F;
}

inline std::unique_ptr<TSQLSimpleTableReference> Table(std::string_view Object,
                                                       std::string_view Alias = {}) {
  auto T = std::make_unique<TSQLSimpleTableReference>(nullptr);
  T->ObjectName = Adopt(Name(Object), T.get());
  if (!Alias.empty()) T->AliasName = Adopt(Name(Alias), T.get());
  return T;
}

// Left may itself be a join, which is how a chain of three tables nests.
inline std::unique_ptr<TSQLJoinTableReference> Join(std::unique_ptr<TSQLTableReference> L,
                                                    TSQLJoinType Type,
                                                    std::unique_ptr<TSQLTableReference> R,
                                                    ExprPtr On) {
  auto J = std::make_unique<TSQLJoinTableReference>(nullptr);
  J->Left = Adopt(std::move(L), J.get());
  J->JoinType = Type;
  J->Right = Adopt(std::move(R), J.get());
  J->JoinClause = Adopt(std::move(On), J.get());
  return J;
}

// SELECT <fields> FROM <tables>: the base most select tests extend.
inline std::unique_ptr<TSQLSelectStatement> Select(std::vector<ExprPtr> Fields,
                                                   std::vector<std::string> Tables) {
  // The fields and tables get no alias here. A test that adds more parts must set their parents
  // itself, for example with Adopt.
  auto S = std::make_unique<TSQLSelectStatement>(nullptr);
  for (auto& F : Fields)
    S->Fields.Add(Adopt(Field(std::move(F)), S.get()));
  for (auto& T : Tables)
    S->Tables.Add(Adopt(Table(T), S.get()));
  return S;
}

} // namespace kx::test
