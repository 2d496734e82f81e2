// What a form holds besides its records, as scripts see it: its parameter
// list (also made by scripts), its user filter and its query grids.
#include "base/Exceptions.h"
#include "base/SharedLists.h"
#include "model/FilterObject.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptHandlers.h"
#include "script/ScriptProgramApi.h"
#include "script/ScriptStringList.h"

namespace kx {

using namespace api;
using pascal::Method;
using pascal::ObjectArg;
using pascal::SetResultObject;
using A = pascal::Compiler::Access;

namespace {

// Shared guard for access by position. Valid indexes run from 0 to Count - 1: with a Count of 3,
// index 2 passes and 3 raises, and an empty list rejects every index. Callers run it before they
// touch the list, so a bad index from a script ends as an exception it can see.
void CheckIndex(int I, int Count) {
  if (I < 0 || I >= Count) throw EListError("List index (" + std::to_string(I) + ") out of bounds");
}

// The object a script attached to a parameter; nil when none (or when the
// server attached something scripts cannot hold). An object freed since
// fails here instead of being handed out.
HostObject* ScriptObjectOf(const TParamData* P) {
  // The link is separate from the object it points to, which keeps two cases apart. No parameter
  // or no link means that there is nothing to hand out, and the result is nil. A link whose Obj is
  // empty means that the object is gone, and that raises an error naming the parameter.
  if (!P || !P->ObjLink) return nullptr;
  if (!P->ObjLink->Obj)
    throw EInvalidOperation("The object of parameter '" + P->Name + "' was freed");
  return P->ObjLink->Obj;
}

// TParamNotifyEvent: (Sender: TObject; const ParamName: String).
struct TParamHandler {
  // Held by shared pointer because copying the std::function copies this struct with it. All
  // copies then refer to the same ScriptEvent, while each newly built handler starts with one of
  // its own.
  std::shared_ptr<pascal::ScriptEvent> Event = std::make_shared<pascal::ScriptEvent>();
  void operator()(TParamList& L, const std::string& Name) const {
    // The list goes first as Sender and the name second. This order must match the procedure
    // header registered for TParamNotifyEvent in DeclareParams.
    Event->Invoke(
        {pascal::EventArg(static_cast<HostObject*>(&L)), pascal::EventArg(Variant(Name))});
  }
};

// Declares one event property of TParamList. The member pointer selects the C++ event to read and
// write, so OnGetParam and OnSetParam share this code. Both handlers capture it by value, because
// they run long after this function has returned.
void DeclareParamEvent(pascal::Compiler& C, const char* Name,
                       TParamNotifyEvent TParamList::*Member) {
  C.DeclareProperty(
      "TParamList", std::string("property ") + Name + ": TParamNotifyEvent read write",
      [Member](HostCall& H) {
        auto& Fn = pascal::SelfOf<TParamList>(H).*Member;
        // target gives null when the event is empty or holds a C++ handler of another type. A
        // script then reads an unassigned event, since it could not hold such a handler.
        if (auto* S = Fn.target<TParamHandler>())
          H.Result = S->Event->Get();
        else
          H.Result = pascal::ScriptEvent().Get();
      },
      [Member](HostCall& H) {
        // Each assignment builds a new handler instead of changing the installed one. Copies share
        // their ScriptEvent, so a change in place would also redirect any copy taken earlier.
        TParamHandler S;
        S.Event->Set(H.Arg(0));
        // Assigning nil leaves the script event without a target. The member then becomes an empty
        // function, so C++ code that tests whether the event is assigned sees that it is not.
        pascal::SelfOf<TParamList>(H).*Member =
            S.Event->Target() ? TParamNotifyEvent(std::move(S)) : TParamNotifyEvent();
      });
}

// Registers the parameter list. Values and Objects take a parameter name; Names, ValueFromIndex
// and ObjectFromIndex take a position and go through CheckIndex first. The event type is declared
// ahead of the two events at the end that use it.
void DeclareParams(pascal::Compiler& C) {
  using L = TParamList;
  const std::string K = "TParamList";
  C.DeclareClass<TParamList>(K, "TObject");
  C.DeclareType("TParamNotifyEvent", "procedure (Sender: TObject; const ParamName: String)");
  C.DeclareMethod(K, "constructor Create",
                  [](HostCall& H) { pascal::CreateObject<TParamList>(H); });
  C.DeclareMethod(K, "procedure Clear", Method<L>([](L& X, HostCall&) { X.Clear(); }));
  C.DeclareMethod(K, "function ParamExists(const aName: String): Boolean",
                  Method<L>([](L& X, HostCall& H) { ResultBool(H, X.ParamExists(StrArg(H, 0))); }));
  // The index precedes the value in a write: for Values['A'] := 5, argument 0 is 'A' and argument
  // 1 is 5.
  C.DeclareProperty(
      K, "Values", "Variant String", A::ReadWrite,
      Method<L>([](L& X, HostCall& H) { H.SetResult(X.GetValues(StrArg(H, 0))); }),
      Method<L>([](L& X, HostCall& H) { X.SetValues(StrArg(H, 0), H.ArgVariant(1)); }), true);
  C.DeclareProperty(K, "Objects", "TObject String", A::ReadWrite, Method<L>([](L& X, HostCall& H) {
                      const std::string& Name = StrArg(H, 0);
                      X.GetObjects(Name); // fires OnGetParam
                      // The lookup must follow the event, so that an object the handler attaches
                      // on demand is the one returned. If the parameter still does not exist, the
                      // null from FindParam becomes nil.
                      SetResultObject(H, ScriptObjectOf(X.FindParam(Name)));
                    }),
                    Method<L>([](L& X, HostCall& H) {
                      X.SetHostObject(StrArg(H, 0), pascal::ObjectOf(H.Arg(1), "Value"));
                    }));
  C.DeclareProperty(K, "Names", "String Integer", A::ReadOnly, Method<L>([](L& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      CheckIndex(I, X.Count());
                      ResultStr(H, X.GetNames(I));
                    }));
  C.DeclareProperty(K, "ValueFromIndex", "Variant Integer", A::ReadWrite,
                    Method<L>([](L& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      CheckIndex(I, X.Count());
                      H.SetResult(X.GetValueFromIndex(I));
                    }),
                    Method<L>([](L& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      CheckIndex(I, X.Count());
                      X.SetValueFromIndex(I, H.ArgVariant(1));
                    }));
  C.DeclareProperty(K, "ObjectFromIndex", "TObject Integer", A::ReadWrite,
                    Method<L>([](L& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      CheckIndex(I, X.Count());
                      // Called only for its side effect; the object itself is read below through
                      // ScriptObjectOf, which also notices a freed one. Take index 1 in a list of
                      // two: if the handler clears the list, the second check compares 1 with 0
                      // and raises, where GetParams would have reached past the end.
                      X.GetObjectFromIndex(I);
                      // the handler may have emptied the list
                      CheckIndex(I, X.Count());
                      SetResultObject(H, ScriptObjectOf(&X.GetParams(I)));
                    }),
                    Method<L>([](L& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      CheckIndex(I, X.Count());
                      X.SetHostObjectFromIndex(I, pascal::ObjectOf(H.Arg(1), "Value"));
                    }));
  C.DeclareProperty(K, "Count", "Integer", A::ReadOnly,
                    Method<L>([](L& X, HostCall& H) { ResultInt(H, X.Count()); }));
  DeclareParamEvent(C, "OnGetParam", &TParamList::OnGetParam);
  DeclareParamEvent(C, "OnSetParam", &TParamList::OnSetParam);
}

// Registers the filter and its conditions. TFilterField comes first because methods of
// TFilterObject name it as their result or parameter type. No constructor is declared for either
// class here: scripts reach conditions through AddField, FindField or Fields.
void DeclareFilter(pascal::Compiler& C) {
  using FF = TFilterField;
  const std::string K = "TFilterField";
  C.DeclareClass<TFilterField>(K, "TObject");
  C.DeclareProperty(K, "FieldName", "String", A::ReadOnly,
                    Method<FF>([](FF& X, HostCall& H) { ResultStr(H, X.FieldName()); }));
  C.DeclareProperty(K, "IsNot", "Boolean", A::ReadWrite,
                    Method<FF>([](FF& X, HostCall& H) { ResultBool(H, X.IsNot); }),
                    Method<FF>([](FF& X, HostCall& H) { X.IsNot = BoolArg(H, 0); }));
  C.DeclareProperty(K, "IsNull", "Boolean", A::ReadWrite,
                    Method<FF>([](FF& X, HostCall& H) { ResultBool(H, X.IsNull); }),
                    Method<FF>([](FF& X, HostCall& H) { X.IsNull = BoolArg(H, 0); }));
  // The condition's own values: a script edits them through the list.
  C.DeclareProperty(K, "Values", "TStringList", A::ReadOnly,
                    Method<FF>([](FF& X, HostCall& H) { SetResultView(H, X, X.Values); }));
  C.DeclareProperty(K, "Value", "String Integer", A::ReadOnly, Method<FF>([](FF& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      CheckIndex(I, X.Values.Count());
                      ResultStr(H, X.Value(I));
                    }));
  C.DeclareProperty(K, "EndValue", "String Integer", A::ReadOnly,
                    Method<FF>([](FF& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      // Bounded by the number of Values, as in Value above, so one index addresses
                      // both ends of a range: Value[0] and EndValue[0] belong together.
                      CheckIndex(I, X.Values.Count());
                      ResultStr(H, X.EndValue(I));
                    }));

  using FO = TFilterObject;
  const std::string O = "TFilterObject";
  C.DeclareClass<TFilterObject>(O, "TObject");
  C.DeclareMethod(O, "function AddField(const FieldName: String): TFilterField",
                  Method<FO>([](FO& X, HostCall& H) {
                    SetResultObject(H, X.AddField(std::string_view(StrArg(H, 0))));
                  }));
  C.DeclareMethod(
      O, "function FindField(const FieldName: String): TFilterField",
      Method<FO>([](FO& X, HostCall& H) { SetResultObject(H, X.FindField(StrArg(H, 0))); }));
  C.DeclareMethod(O, "procedure DeleteField(F: TFilterField)", Method<FO>([](FO& X, HostCall& H) {
                    X.DeleteField(ObjectArg<TFilterField>(H, 0));
                  }));
  C.DeclareMethod(O, "procedure Clear", Method<FO>([](FO& X, HostCall&) { X.Clear(); }));
  // The empty braces fill the place of the setter, which a read-only property lacks, so that the
  // last argument can still be given.
  C.DeclareProperty(
      O, "Fields", "TFilterField Integer", A::ReadOnly,
      Method<FO>([](FO& X, HostCall& H) { SetResultObject(H, X.Fields(int(IntArg(H, 0)))); }), {},
      true);
  C.DeclareProperty(O, "Count", "Integer", A::ReadOnly,
                    Method<FO>([](FO& X, HostCall& H) { ResultInt(H, X.Count()); }));
}

// Registers the query grid: moving through records, reading fields by name, and events. There is
// no constructor here, so these declarations let a script use a grid but not create one.
void DeclareQueryGrid(pascal::Compiler& C) {
  using Q = TkxQueryGrid;
  const std::string K = "TkxQueryGrid";
  // Shortens the declaration of procedures without arguments. The outer lambda may capture by
  // reference because it is used only inside this function. The inner one is kept by the compiler
  // object and runs later, so it must hold its own copy of Op.
  auto Proc = [&](const char* Header, void (Q::*Op)()) {
    C.DeclareMethod(K, Header, Method<Q>([Op](Q& X, HostCall&) { (X.*Op)(); }));
  };
  Proc("procedure MoveFirst", &Q::MoveFirst);
  Proc("procedure MovePrior", &Q::MovePrior);
  Proc("procedure MoveNext", &Q::MoveNext);
  Proc("procedure MoveLast", &Q::MoveLast);
  Proc("procedure Refresh", &Q::Refresh);
  Proc("procedure Close", &Q::Close);
  Proc("procedure DisableScrollEvents", &Q::DisableScrollEvents);
  Proc("procedure EnableScrollEvents", &Q::EnableScrollEvents);
  DeclareRecordWalk<Q>(C, K);
  C.DeclareMethod(K, "function ScrollEventsDisabled: Boolean",
                  Method<Q>([](Q& X, HostCall& H) { ResultBool(H, X.ScrollEventsDisabled()); }));
  C.DeclareMethod(K, "function RecId: Integer",
                  Method<Q>([](Q& X, HostCall& H) { ResultInt(H, X.RecId()); }));
  // The open array arrives as a single Variant at position 1. The options are converted from the
  // script's set without a mapping, so the members of the script's TLocateOptions must be numbered
  // as in the C++ type.
  C.DeclareMethod(K,
                  "function Locate(const FieldNames: String; FieldValues: array of Variant; "
                  "aOptions: TLocateOptions): Boolean",
                  Method<Q>([](Q& X, HostCall& H) {
                    ResultBool(
                        H, X.Locate(StrArg(H, 0), H.ArgVariant(1), TLocateOptions(SetArg(H, 2))));
                  }));
  C.DeclareMethod(K, "function GotoRecord(aRecId: Integer): Boolean",
                  Method<Q>([](Q& X, HostCall& H) { ResultBool(H, X.GotoRecord(IntArg(H, 0))); }));
  C.DeclareProperty(K, "QueryName", "String", A::ReadOnly,
                    Method<Q>([](Q& X, HostCall& H) { ResultStr(H, X.QueryName()); }));
  C.DeclareProperty(K, "Fields", "Variant String", A::ReadOnly,
                    Method<Q>([](Q& X, HostCall& H) { H.SetResult(X.Fields(StrArg(H, 0))); }), {},
                    true);
  // This and the next three properties read a field by name with a fixed result type, where Fields
  // returns a Variant. In the type string the result comes first: an Integer, indexed by a String.
  C.DeclareProperty(K, "AsI", "Integer String", A::ReadOnly,
                    Method<Q>([](Q& X, HostCall& H) { ResultInt(H, X.AsI(StrArg(H, 0))); }));
  C.DeclareProperty(K, "AsF", "Double String", A::ReadOnly,
                    Method<Q>([](Q& X, HostCall& H) { ResultFloat(H, X.AsF(StrArg(H, 0))); }));
  // A TDateTime is a float to scripts, hence the same result helper as for AsF.
  C.DeclareProperty(K, "AsDT", "TDateTime String", A::ReadOnly,
                    Method<Q>([](Q& X, HostCall& H) { ResultFloat(H, X.AsDT(StrArg(H, 0))); }));
  C.DeclareProperty(K, "AsS", "String String", A::ReadOnly,
                    Method<Q>([](Q& X, HostCall& H) { ResultStr(H, X.AsS(StrArg(H, 0))); }));
  C.DeclareProperty(K, "ManualRefresh", "Boolean", A::ReadWrite,
                    Method<Q>([](Q& X, HostCall& H) { ResultBool(H, X.ManualRefresh); }),
                    Method<Q>([](Q& X, HostCall& H) { X.ManualRefresh = BoolArg(H, 0); }));
  C.DeclareProperty(K, "Editable", "Boolean", A::ReadOnly,
                    Method<Q>([](Q& X, HostCall& H) { ResultBool(H, X.Editable()); }));
  // These six events share the type TNotifyEvent, so one table of names and member pointers serves
  // them all. A further event of that type needs only a new entry.
  const std::pair<const char*, TNotifyEvent Q::*> Events[] = {
      {"OnAfterClose", &Q::OnAfterClose},   {"OnAfterOpen", &Q::OnAfterOpen},
      {"OnAfterScroll", &Q::OnAfterScroll}, {"OnBeforeClose", &Q::OnBeforeClose},
      {"OnBeforeOpen", &Q::OnBeforeOpen},   {"OnBeforeScroll", &Q::OnBeforeScroll}};
  for (const auto& [Name, Member] : Events)
    DeclareModelEvent(C, K, Name, "TNotifyEvent", Member);
  // Kept out of the table because its member has a different type, and the array can hold only
  // TNotifyEvent members.
  DeclareModelEvent(C, K, "OnCreateForm", "TCreateFormEvent", &Q::OnCreateForm);
}

} // namespace

// Registers the list type and then the form's property that returns it. The result is the address
// of the form's own member: a script can change the contents of the list, but being read-only, the
// property does not let it put another list in its place.
void DeclareParamListApi(pascal::Compiler& C) {
  DeclareParams(C);
  C.DeclareProperty(
      "TkxForm", "Params", "TParamList", A::ReadOnly,
      Method<TkxForm>([](TkxForm& X, HostCall& H) { SetResultObject(H, &X.Params); }));
}

// Registers the class alone; unlike its two neighbours, it adds no property to TkxForm.
void DeclareQueryGridApi(pascal::Compiler& C) {
  DeclareQueryGrid(C);
}

// Works like DeclareParamListApi: types first, then a read-only property giving the form's own
// filter. Conditions that a script adds or deletes through it therefore change that form's filter
// directly.
void DeclareFilterApi(pascal::Compiler& C) {
  DeclareFilter(C);
  C.DeclareProperty(
      "TkxForm", "Filter", "TFilterObject", A::ReadOnly,
      Method<TkxForm>([](TkxForm& X, HostCall& H) { SetResultObject(H, &X.Filter); }));
}

} // namespace kx
