/*
 * Finds built-in functions by name or index and evaluates function-call nodes, whether they call a
 * built-in or an extension function. The table ties each name to its argument letters, result
 * letter and implementation, and a node carries the table index, so the table's order is part of
 * the contract. Evaluating a node computes its arguments, applies the Null rule and passes them to
 * the implementation; a plain IIF skips that route and evaluates one branch only. Both evaluation
 * methods share one guard, which counts nested calls per thread and puts the function's name in
 * front of error messages on their way out.
 */
#include "expr/ExprFunctions.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "expr/ExprBuiltins.h"
#include "expr/ExprMessages.h"
#include "expr/ExprPorts.h"
#include "expr/ExprTree.h"
#include "model/KxForm.h"

#include <bitset>
#include <vector>

namespace kx {

namespace {

// In index order; the index is the function's identity.
constexpr TBuiltinFunc Table[BuiltinFuncCount] = {
    {"COUNT", "s", 'n', FnCount},                                  // 0
    {"SUM", "ss", 'n', FnSum},                                     // 1
    {"LENGTH", "s", 'n', FnLength},                                // 2
    {"CUT", "snn", 's', FnCut},                                    // 3
    {"FIND", "ssn", 'n', FnFind},                                  // 4
    {"REPLACE", "sss", 's', FnReplace},                            // 5
    {"REPLACEALL", "sss", 's', FnReplaceAll},                      // 6
    {"UPPER", "s", 's', FnUpper},                                  // 7
    {"LOWER", "s", 's', FnLower},                                  // 8
    {"TOWORDS", "n", 's', FnToWords},                              // 9
    {"RURTOWORDS", "n", 's', FnRurToWords},                        // 10
    {"FUPPER", "s", 's', FnFUpper},                                // 11
    {"ROUND", "nn", 'n', FnRound},                                 // 12
    {"TRUNC", "n", 'n', FnTrunc},                                  // 13
    {"FRAC", "nn", 'n', FnFrac},                                   // 14
    {"POWER", "nn", 'n', FnPower},                                 // 15
    {"DATE", "", 'd', FnDate},                                     // 16
    {"TIME", "", 't', FnTime},                                     // 17
    {"YEARSBETWEEN", "dd", 'n', FnYearsBetween},                   // 18
    {"MONTHSBETWEEN", "dd", 'n', FnMonthsBetween},                 // 19
    {"DAYSBETWEEN", "dd", 'n', FnDaysBetween},                     // 20
    {"DAYOF", "d", 'n', FnDayOf},                                  // 21
    {"MONTHOF", "d", 'n', FnMonthOf},                              // 22
    {"YEAROF", "d", 'n', FnYearOf},                                // 23
    {"WEEKOF", "d", 'n', FnWeekOf},                                // 24
    {"WEEKDAY", "d", 's', FnWeekDay},                              // 25
    {"WEEKDAYBRIEF", "d", 's', FnWeekDayBrief},                    // 26
    {"MONTH", "d", 's', FnMonth},                                  // 27
    {"MONTHBRIEF", "d", 's', FnMonthBrief},                        // 28
    {"NULL", "", 'v', FnNull},                                     // 29
    {"IIF", "bvv", 'v', FnIIF},                                    // 30
    {"DAYOFWEEK", "d", 'n', FnDayOfWeek},                          // 31
    {"RECNO", "s", 'n', FnRecNo},                                  // 32
    {"SUMIF", "sss", 'n', FnSumIf},                                // 33
    {"COUNTIF", "ss", 'n', FnCountIf},                             // 34
    {"ROUNDTO", "nn", 's', FnRoundTo},                             // 35
    {"MAX", "ss", 'v', FnMax},                                     // 36
    {"MAXIF", "sss", 'v', FnMaxIf},                                // 37
    {"MIN", "ss", 'v', FnMin},                                     // 38
    {"MINIF", "sss", 'v', FnMinIf},                                // 39
    {"AVG", "ss", 'n', FnAvg},                                     // 40
    {"AVGIF", "sss", 'n', FnAvgIf},                                // 41
    {"CSTR", "v", 's', FnCStr},                                    // 42
    {"CNUM", "s", 'n', FnCNum},                                    // 43
    {"CDATE", "s", 'd', FnCDate},                                  // 44
    {"ADDDAY", "dn", 'd', FnAddDay},                               // 45
    {"ADDWEEK", "dn", 'd', FnAddWeek},                             // 46
    {"ADDMONTH", "dn", 'd', FnAddMonth},                           // 47
    {"ADDYEAR", "dn", 'd', FnAddYear},                             // 48
    {"CTIME", "s", 't', FnCTime},                                  // 49
    {"HOUROF", "t", 'n', FnHourOf},                                // 50
    {"MINUTEOF", "t", 'n', FnMinuteOf},                            // 51
    {"SECONDOF", "t", 'n', FnSecondOf},                            // 52
    {"HOURSBETWEEN", "dtdt", 'n', FnHoursBetween},                 // 53
    {"MINUTESBETWEEN", "dtdt", 'n', FnMinutesBetween},             // 54
    {"SECONDSBETWEEN", "dtdt", 'n', FnSecondsBetween},             // 55
    {"ADDHOUR", "dtns", 't', FnAddHour},                           // 56
    {"ADDMINUTE", "dtns", 't', FnAddMinute},                       // 57
    {"ADDSECOND", "dtns", 't', FnAddSecond},                       // 58
    {"PERIOD", "ddn", 's', FnPeriod},                              // 59
    {"INDEXOF", "ns", 's', FnIndexOf},                             // 60
    {"NZ", "vv", 'v', FnNz},                                       // 61
    {"FDATE", "d", 's', FnFDate},                                  // 62
    {"MERGE", "sss", 's', FnMerge},                                // 63
    {"RECID", "s", 'n', FnRecId},                                  // 64
    {"OBJID", "sss", 'n', FnObjId},                                // 65
    {"USER", "", 's', FnUser},                                     // 66
    {"ROLE", "", 's', FnRole},                                     // 67
    {"DBGET", "sss", 'v', FnDbGet},                                // 68
    {"DBSUM", "sss", 'n', FnDbSum},                                // 69
    {"DBAVG", "sss", 'n', FnDbAvg},                                // 70
    {"DBMAX", "sss", 'v', FnDbMax},                                // 71
    {"DBMIN", "sss", 'v', FnDbMin},                                // 72
    {"DBCOUNT", "ss", 'n', FnDbCount},                             // 73
    {"DBGETBYID", "ssn", 'v', FnDbGetById},                        // 74
    {"MAXV", "...", 'v', FnMaxV},                                  // 75
    {"MINV", "...", 'v', FnMinV},                                  // 76
    {"DBGETID", "ss", 'n', FnDbGetId},                             // 77
    {"SETVAR", "sv", 'v', FnSetVar},                               // 78
    {"GETVAR", "s", 'v', FnGetVar},                                // 79
    {"IFZ", "nv", 'v', FnIfZ},                                     // 80
    {"IFE", "sv", 'v', FnIfE},                                     // 81
    {"TRIM", "s", 's', FnTrim},                                    // 82
    {"ZEROS", "nn", 's', FnZeros},                                 // 83
    {"AGE", "ddn", 's', FnAge},                                    // 84
    {"BLOCK", "...", 'v', FnBlock},                                // 85
    {"VAREXISTS", "s", 'n', FnVarExists},                          // 86
    {"PATHLEN", "s", 'n', FnPathLen},                              // 87
    {"EXTRACTPATH", "snn", 's', FnExtractPath},                    // 88
    {"NEWLINE", "", 's', FnNewLine},                               // 89
    {"NEWREC", "", 'n', FnNewRec},                                 // 90
    {"GET", "ss", 'v', FnGet},                                     // 91
    {"DBCOUNTD", "sss", 'n', FnDbCountD},                          // 92
    {"OLDVALUE", "s", 'v', FnOldValue},                            // 93
    {"DBMERGE", "sss", 's', FnDbMerge},                            // 94
    {"DBMERGEALL", "sss", 's', FnDbMergeAll},                      // 95
    {"BEGINYEAR", "d", 'd', FnBeginYear},                          // 96
    {"BEGINMONTH", "d", 'd', FnBeginMonth},                        // 97
    {"BEGINWEEK", "d", 'd', FnBeginWeek},                          // 98
    {"ENDYEAR", "d", 'd', FnEndYear},                              // 99
    {"ENDMONTH", "d", 'd', FnEndMonth},                            // 100
    {"ENDWEEK", "d", 'd', FnEndWeek},                              // 101
    {"BEGINQUARTER", "d", 'd', FnBeginQuarter},                    // 102
    {"ENDQUARTER", "d", 'd', FnEndQuarter},                        // 103
    {"QUARTEROF", "d", 'n', FnQuarterOf},                          // 104
    {"DBUNIQUE", "s", 'n', FnDbUnique},                            // 105
    {"UNIQUE", "ss", 'n', FnUnique},                               // 106
    {"MSGBOX", "ss", 'n', FnMsgBox},                               // 107
    {"YESNOBOX", "ss", 'n', FnMsgBox},                             // 108
    {"YESNOCANCELBOX", "ss", 'n', FnMsgBox},                       // 109
    {"SETFIELD", "sv", 'v', FnSetField},                           // 110
    {"SETLABEL", "sv", 'v', FnSetLabel},                           // 111
    {"EDITREC", "", 'n', FnEditRec},                               // 112
    {"MODIFIEDREC", "", 'n', FnModifiedRec},                       // 113
    {"PADEG_FIO", "snn", 's', FnPadegFIO},                         // 114
    {"PADEG_IF", "snn", 's', FnPadegIF},                           // 115
    {"PADEG_NOMINATIVE", "s", 's', FnPadegNominative},             // 116
    {"PADEG_APPOINTMENT", "sn", 's', FnPadegAppointment},          // 117
    {"PADEG_FULLAPPOINTMENT", "ssn", 's', FnPadegFullAppointment}, // 118
    {"PADEG_OFFICE", "sn", 's', FnPadegOffice},                    // 119
    {"PADEG_SEX", "s", 'n', FnPadegSex},                           // 120
    {"PADEG_ID", "s", 'n', FnPadegID},                             // 121
    {"PADEG_FIOBRIEF", "snn", 's', FnPadegFIOBrief},               // 122
    {"PADEG_IOFBRIEF", "snn", 's', FnPadegIOFBrief},               // 123
    {"PADEG_F", "s", 's', FnPadegF},                               // 124
    {"PADEG_I", "s", 's', FnPadegI},                               // 125
    {"PADEG_O", "s", 's', FnPadegO},                               // 126
    {"RESULT", "", 'v', FnResult},                                 // 127
    {"CONCAT", "...", 's', FnConcat},                              // 128
    {"FNUMBER", "nn", 's', FnFNumber},                             // 129
    {"TEXT", "s", 's', FnText},                                    // 130
    {"TIMESTAMP", "dt", 'n', FnTimestamp},                         // 131
    {"MERGEX", "sss", 's', FnMergeX},                              // 132
    {"TAKE", "sss", 'v', FnTake},                                  // 133
    {"CASEOF", "ss", 's', FnCaseOf},                               // 134
    {"MONEYTOWORDS", "nsnn", 's', FnMoneyToWords},                 // 135
    {"NUMTOWORDS", "nnn", 's', FnNumToWords},                      // 136
    {"NUMPADEG", "snnnn", 's', FnNumPadeg},                        // 137
    {"FRACTOWORDS", "n", 's', FnFracToWords},                      // 138
};

// Marks the built-ins that are called even when an argument is Null; CallFunc answers Null for the
// others without running them. The bits are table positions, so moving a table row means changing
// the list here too.
const std::bitset<BuiltinFuncCount>& NullExempt() {
  // Built on the first call and kept, so later calls only test a bit.
  static const std::bitset<BuiltinFuncCount> Bits = [] {
    std::bitset<BuiltinFuncCount> B;
    // By table position: IIF 30, CSTR 42, NZ 61, SETVAR 78, IFZ 80, IFE 81, BLOCK 85, SETFIELD
    // 110, SETLABEL 111, CONCAT 128 and TIMESTAMP 131. NZ(Null, 5), for one, has to reach its
    // implementation, while ROUND(Null, 2) is Null at once.
    for (int I : {30, 42, 61, 78, 80, 81, 85, 110, 111, 128, 131})
      B.set(size_t(I));
    return B;
  }();
  return Bits;
}

// Argument values of one call; most calls have few arguments, so they stay
// off the heap.
class TArgValues {
public:
  // Four arguments stay in the inline array; a fifth moves all of them to the vector, which is
  // then sized once and does not grow.
  explicit TArgValues(size_t N) : FSize(N) {
    if (N > InlineCount) FHeap.resize(N);
  }
  // The span points into this object or its vector, so it must not outlive the object. The size
  // test has to agree with the constructor's: for N = 4 the vector is empty and the inline array
  // is used. With no arguments the span is empty.
  std::span<Variant> Span() {
    return FSize <= InlineCount ? std::span<Variant>(FInline, FSize) : std::span<Variant>(FHeap);
  }

private:
  // Enough for four-letter argument lists such as HOURSBETWEEN's "dtdt"; the five of NUMPADEG go
  // to the heap.
  static constexpr size_t InlineCount = 4;
  size_t FSize;
  // All four are constructed whatever the call's size, so the span is cut to FSize to keep the
  // unused ones from passing as arguments.
  Variant FInline[InlineCount];
  std::vector<Variant> FHeap;
};

// Compared with the start of a database error's message. The match is on exact wording, so a
// message worded differently is shown as it came.
const std::string InvalidValuePrefix = "Invalid value for field ";

// Calls being evaluated inside each other on this thread. The parser bounds
// the nesting of one tree; deeper chains come only from values that hold
// expression text which built-ins evaluate in turn (TEXT's braces, the
// conditions of aggregates, extension functions), and a value that
// evaluates itself would never end before the stack does.
constexpr int MaxCallNesting = 256;
// Raised and lowered only by the guard in TEFunction::Guarded. Being per thread, it needs no lock,
// and one thread's evaluation does not use up another's limit.
thread_local int CallNesting = 0;

// Passes out unwrapped: the chain of calls that led here says nothing.
class EEvaluationTooDeep final : public ECalcError {
public:
  using ECalcError::ECalcError;
};

// Chooses the text for an error that is not an ECalcError. The session is asked first, as it may
// have its own text for a script error; then a database error that begins with the prefix above
// becomes the message about a result that does not fit the field; anything else keeps its own
// text. A node without a record set skips the first step.
std::string ErrorText(const TEFunction& Node, const std::exception& E) {
  if (Node.RecordSet)
    if (auto Script = Node.RecordSet->Session().ScriptErrorText(E)) return *Script;
  if (dynamic_cast<const EDatabaseError*>(&E) &&
      std::string_view(E.what()).starts_with(InvalidValuePrefix))
    return rsresultincompatiblewithfield;
  return E.what();
}

} // namespace

// A linear search by exact, case-sensitive comparison, so the name must be spelled as in the
// table, in capitals. The index found is what a node keeps as Builtin; -1 means there is no such
// built-in.
int32_t FindFunc(std::string_view Name) {
  for (int32_t I = 0; I < BuiltinFuncCount; ++I)
    if (Table[I].Name == Name) return I;
  return -1;
}

// The checked way into the table: an index outside it raises EListError instead of reading past
// the array. The reference is to static data and stays valid.
const TBuiltinFunc& BuiltinFunc(int32_t Index) {
  if (Index < 0 || Index >= BuiltinFuncCount)
    throw EListError("Built-in function index (" + std::to_string(Index) + ") out of bounds");
  return Table[Index];
}

// The range test comes first because bitset::test throws for a position outside the set; an index
// such as -1 simply gives false.
bool IsNullExempt(int32_t Index) {
  return Index >= 0 && Index < BuiltinFuncCount && NullExempt().test(size_t(Index));
}

// Runs a call whose arguments are already evaluated. Result starts as Null, which is therefore the
// answer on each early return: a node that is neither extension nor built-in, or a Null argument
// to a built-in that is not exempt.
void CallFunc(const TEFunction& Node, std::span<Variant> Args, Variant& Result) {
  Result = Variant::Null();
  // Extension functions branch off before the Null test, so they are handed Null arguments as they
  // are.
  if (Node.Extension >= 0) {
    CallExtensionFunc(Node, Args, Result);
    return;
  }
  if (Node.Builtin < 0) return;
  // One Null argument is enough to skip the call. Built-ins without arguments, such as DATE, have
  // nothing to test and run.
  if (!IsNullExempt(Node.Builtin))
    for (const Variant& A : Args)
      if (A.IsNull()) return;
  const TBuiltinFunc& F = BuiltinFunc(Node.Builtin);
  if (!F.Impl) throw Exception(Format(rsfuncnotimplemented.Text(), {std::string(F.Name)}));
  TFuncCall Call{Node, Args};
  Result = F.Impl(Call);
}

// Leaves Result untouched when the node has no record set; CallFunc has set it to Null by then,
// and a direct caller would have to do the same.
void CallExtensionFunc(const TEFunction& Node, std::span<Variant> Args, Variant& Result) {
  IExprRecordSet* RS = Node.RecordSet;
  if (!RS) return;
  IExprSession& S = RS->Session();
  const TExprExtFunc& F = S.ExtFunc(Node.Extension);
  // Self is the form of the record set; a query's is its parent's form.
  TkxForm* Self = RS->Form();
  // Only the immediate parent is tried, so Self stays null when that has no form either.
  if (!Self && RS->Parent()) Self = RS->Parent()->Form();
  // On Done the result is whatever the session stored. The two failures are raised as ECalcError
  // with this node's position, which Guarded keeps when it adds function names.
  switch (S.CallExtFunc(Node.Extension, Self, Args, Result)) {
  case TExtCallStatus::Done:
    return;
  case TExtCallStatus::NotWebExpression:
    // Overwrites anything the call may have left in Result, so that an expression not meant for
    // this setting reads as Null rather than failing.
    Result = Variant::Null();
    return;
  case TExtCallStatus::NoExecutor:
    throw ECalcError(Format(rsextmodulefailedmsg.Text(), {F.Name, F.ModuleName}), Node.Position);
  case TExtCallStatus::NotFound:
    throw ECalcError(Format(rsfuncnotfound2.Text(), {F.Name}), Node.Position);
  }
}

TEFunction::TEFunction(std::string AName, std::vector<TExpressionPtr> AArgs, int32_t ABuiltin,
                       int32_t AExtension, IExprRecordSet* ARecordSet, int32_t APosition)
    : TExpression(APosition), Name(std::move(AName)), Args(std::move(AArgs)), Builtin(ABuiltin),
      Extension(AExtension), RecordSet(ARecordSet), FIsIIF(ABuiltin == fnIIF) {
  // A call is one level deeper than its deepest argument: with arguments of depth 2 and 5 it gets
  // at least 6. Null entries are passed over.
  for (const auto& A : Args)
    if (A) Depth = std::max(Depth, A->Depth + 1);
}

// For a built-in the letter comes from the table, such as 'n' for SUM or 'v' for IIF; for an
// extension function it comes from the session, which needs a record set. With neither, the zero
// character is returned.
char TEFunction::GetResultType() const {
  if (Builtin >= 0 && Builtin < BuiltinFuncCount) return Table[Builtin].Result;
  if (Extension >= 0 && RecordSet) return RecordSet->Session().ExtFunc(Extension).Result;
  return '\0';
}

// Runs Body one nesting level down and turns its errors into ECalcError with the call path in
// front. The return type is deduced from Body, nothing for Calc and bool for CalcDouble, so this
// definition has to stay above both.
template <class TBody>
auto TEFunction::Guarded(TBody&& Body) {
  // Tested before counting: 256 calls may be open and the 257th throws. The throw lies outside the
  // try block, so this call does not add its own name.
  if (CallNesting >= MaxCallNesting) throw EEvaluationTooDeep(rsexprtoodeep, Position);
  // The destructor lowers the count on return and on exception alike; without that, each failed
  // evaluation would use up part of the limit for good.
  struct TNesting {
    TNesting() { ++CallNesting; }
    ~TNesting() { --CallNesting; }
  } Nesting;
  try {
    return Body();
  } catch (const EEvaluationTooDeep&) {
    // This handler must stand before the one for ECalcError, its base class, which would otherwise
    // add a name for each of up to 256 open calls.
    throw;
  } catch (const ECalcError& E) {
    // Keeps the position of the inner error and puts this name in front, so a failure in ROUND
    // inside IIF reads "IIF -> ROUND -> " and then the message.
    throw CarryNamedSource(ECalcError(Name + " -> " + E.Message(), E.Position), E);
  } catch (const std::exception& E) {
    // Other exceptions carry no position in the expression, so the innermost call they pass
    // through supplies its own; the calls around it then keep that one.
    throw CarryNamedSource(ECalcError(Name + " -> " + ErrorText(*this, E), Position), E);
  }
}

// Apart from the plain IIF, every argument is evaluated before the Null rule is applied. Result is
// not written until all of them have succeeded.
void TEFunction::Calc(Variant& Result) {
  Guarded([&] {
    if (IsPlainIIF()) {
      // Only the chosen branch is evaluated, straight into the result, as
      // IIF hands it on; the condition is checked before either runs.
      Variant Cond;
      Args[0]->Calc(Cond);
      // The branch writes Result itself, and the other branch never runs, so its errors and side
      // effects do not occur.
      Args[IIFChoice(Cond) ? 1 : 2]->Calc(Result);
      return;
    }
    TArgValues Values(Args.size());
    std::span<Variant> V = Values.Span();
    // Left to right, which matters when an argument has an effect that a later one reads, as with
    // SETVAR and GETVAR. A Null in the first does not stop the later ones from being evaluated.
    for (size_t I = 0; I < Args.size(); ++I)
      Args[I]->Calc(V[I]);
    CallFunc(*this, V, Result);
  });
}

// Lets a plain IIF pass the request for a double on to its chosen branch, so that a branch able to
// give one directly, such as a plain field holding a double, does so without copying a Variant.
// Other functions use the general route of the base class.
bool TEFunction::CalcDouble(double& Out, Variant& Slot) {
  if (!IsPlainIIF()) return TExpression::CalcDouble(Out, Slot);
  return Guarded([&] {
    Variant Cond;
    Args[0]->Calc(Cond);
    // Out, Slot and the returned flag are the branch's own, so the caller reads them as if it had
    // asked the branch itself.
    return Args[IIFChoice(Cond) ? 1 : 2]->CalcDouble(Out, Slot);
  });
}

} // namespace kx
