// The session as scripts see it ("Session"), and the query objects its
// SQLSelect makes.
#include "base/Exceptions.h"
#include "base/Streams.h"
#include "data/Session.h"
#include "data/SqlPorts.h"
#include "model/KxForm.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptHandlers.h"
#include "script/ScriptProgramApi.h"

#include <sstream>

namespace kx {

using namespace api;
using pascal::Method;
using pascal::ObjectArg;
using pascal::SetResultObject;
using A = pascal::Compiler::Access;

namespace {

// TCreateFormEvent fired by the session: (Sender: the session; Fm).
struct TSessionFormHandler {
  // Shared so that copies of the handler, which std::function makes freely, keep pointing at one
  // ScriptEvent. The property getter relies on this to return the value the script assigned.
  std::shared_ptr<pascal::ScriptEvent> Event = std::make_shared<pascal::ScriptEvent>();
  void operator()(TSession& S, TkxForm& Fm) const {
    Event->Invoke({pascal::EventArg(static_cast<HostObject*>(&S)),
                   pascal::EventArg(static_cast<HostObject*>(&Fm))});
  }
};
// Variant for events that pass nothing but the sender. It keeps the same Event field because
// DeclareSessionEvent reaches into that field by name.
struct TSessionNotifyHandler {
  std::shared_ptr<pascal::ScriptEvent> Event = std::make_shared<pascal::ScriptEvent>();
  void operator()(TSession& S) const {
    Event->Invoke({pascal::EventArg(static_cast<HostObject*>(&S))});
  }
};

// Publishes a std::function member of TSession as a script event property. Handler must be
// copyable, callable with Fn's signature, and carry an Event pointer. The accessors capture the
// member pointer and apply it to whichever session the call is made on.
template <class Handler, class Fn>
void DeclareSessionEvent(pascal::Compiler& C, const char* Name, const char* Type,
                         Fn TSession::*Member) {
  C.DeclareProperty(
      "TSession", std::string("property ") + Name + ": " + Type + " read write",
      [Member](HostCall& H) {
        // target<Handler>() gives null when the member is empty or holds a callable of another
        // type, such as one set from C++. In both cases the script reads the value of an
        // unassigned event instead of an error.
        auto& F = pascal::SelfOf<TSession>(H).*Member;
        if (auto* S = F.template target<Handler>())
          H.Result = S->Event->Get();
        else
          H.Result = pascal::ScriptEvent().Get();
      },
      [Member](HostCall& H) {
        // Each assignment builds a fresh Handler with its own ScriptEvent, so a copy of the
        // previous function still held elsewhere keeps its old target.
        Handler S;
        S.Event->Set(H.Arg(0));
        // With no target the member becomes an empty function rather than a handler that does
        // nothing, so a plain test of the member in C++ shows that the event is unassigned. The
        // condition is evaluated before S is moved from.
        pascal::SelfOf<TSession>(H).*Member = S.Event->Target() ? Fn(std::move(S)) : Fn();
      });
}

// Adds members to the script class TSession without declaring the class itself, unlike
// DeclareSqlQuery, which begins with DeclareClass.
void DeclareSession(pascal::Compiler& C) {
  using S = TSession;
  const std::string K = "TSession";
  // The form comes back by reference, so the result cannot be nil. Nothing is adopted here: in
  // contrast to SQLSelect, the run is not given ownership of the object.
  C.DeclareMethod(
      K, "function CreateForm(const FormName: String): TkxForm",
      Method<S>([](S& X, HostCall& H) { SetResultObject(H, &X.CreateForm(StrArg(H, 0))); }));
  C.DeclareMethod(K, "function SQLSelect(const SQL: String): TkxSQLQuery",
                  Method<S>([](S& X, HostCall& H) {
                    std::unique_ptr<TkxSQLQuery> Q = X.SQLSelect(StrArg(H, 0));
                    // Taken before the move, because Q is null once Adopt has received it.
                    TkxSQLQuery* Raw = Q.get();
                    // The script owns it: freed by its Free or when the run ends.
                    H.Run.Adopt(std::move(Q));
                    SetResultObject(H, Raw);
                  }));
  C.DeclareMethod(K, "procedure SQLExecute(const SQL: String)",
                  Method<S>([](S& X, HostCall& H) { X.SQLExecute(StrArg(H, 0)); }));
  C.DeclareMethod(K, "function EvalExpr(const Expr: String; Fm: TkxForm): Variant",
                  Method<S>([](S& X, HostCall& H) {
                    H.SetResult(X.EvalExpr(StrArg(H, 0), ObjectArg<TkxForm>(H, 1)));
                  }));
  C.DeclareMethod(K, "function FindForm(const FormName: String; ARecId: Integer): TkxForm",
                  Method<S>([](S& X, HostCall& H) {
                    // FindForm returns a pointer that is passed on as it is, while CreateForm and
                    // Forms take the address of a reference.
                    SetResultObject(H, X.FindForm(StrArg(H, 0), IntArg(H, 1)));
                  }));
  C.DeclareMethod(K, "function GetCacheDir: String",
                  Method<S>([](S& X, HostCall& H) { ResultStr(H, X.GetCacheDir()); }));
  C.DeclareMethod(K, "procedure Debug(Value: Variant)",
                  Method<S>([](S& X, HostCall& H) { X.Debug(H.ArgVariant(0)); }));
  C.DeclareMethod(K, "function GetCurrentUser: String",
                  Method<S>([](S& X, HostCall& H) { ResultStr(H, X.GetCurrentUser()); }));
  C.DeclareMethod(K, "function GetCurrentRole: String",
                  Method<S>([](S& X, HostCall& H) { ResultStr(H, X.GetCurrentRole()); }));
  C.DeclareMethod(K, "function GetCurrentDatabase: String",
                  Method<S>([](S& X, HostCall& H) { ResultStr(H, X.GetCurrentDatabase()); }));
  C.DeclareMethod(K, "function GetTemplatesDir: String",
                  Method<S>([](S& X, HostCall& H) { ResultStr(H, X.GetTemplatesDir()); }));
  C.DeclareProperty(K, "FormCount", "Integer", A::ReadOnly,
                    Method<S>([](S& X, HostCall& H) { ResultInt(H, X.FormCount()); }));
  // The type text names the value type first and the index type second. A getter finds the index
  // in argument 0; a setter of an indexed property gets the new value in argument 1.
  C.DeclareProperty(K, "Forms", "TkxForm Integer", A::ReadOnly, Method<S>([](S& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      // Forms returns a reference and so has no way to report a missing form; the
                      // range is tested first. With three forms, 0 to 2 pass while -1 and 3 raise
                      // EListError, and an empty session refuses 0 as well.
                      if (I < 0 || I >= X.FormCount())
                        throw EListError("List index (" + std::to_string(I) + ") out of bounds");
                      SetResultObject(H, &X.Forms(I));
                    }));
  // OnCreateForm and OnDestroyForm share a handler type, yet stay separate because each accessor
  // looks in its own member.
  DeclareSessionEvent<TSessionFormHandler>(C, "OnCreateForm", "TCreateFormEvent",
                                           &TSession::OnCreateForm);
  DeclareSessionEvent<TSessionFormHandler>(C, "OnDestroyForm", "TCreateFormEvent",
                                           &TSession::OnDestroyForm);
  DeclareSessionEvent<TSessionNotifyHandler>(C, "OnDatabaseClose", "TNotifyEvent",
                                             &TSession::OnDatabaseClose);
}

// Binds the script class to the C++ query and forwards its members. No constructor is declared for
// it here; SQLSelect is the member that hands out such objects.
void DeclareSqlQuery(pascal::Compiler& C) {
  using Q = TkxSQLQuery;
  const std::string K = "TkxSQLQuery";
  C.DeclareClass<TkxSQLQuery>(K, "TObject");
  // Declares a procedure without arguments. Op is copied into the registered function, since that
  // function is called long after this one has returned.
  auto Proc = [&](const char* Header, auto Op) {
    C.DeclareMethod(K, Header, Method<Q>([Op](Q& X, HostCall&) { Op(X); }));
  };
  Proc("procedure Append", [](Q& X) { X.Append(); });
  Proc("procedure Edit", [](Q& X) { X.Edit(); });
  Proc("procedure Delete", [](Q& X) { X.Delete(); });
  Proc("procedure Cancel", [](Q& X) { X.Cancel(); });
  Proc("procedure Post", [](Q& X) { X.Post(); });
  Proc("procedure ApplyUpdates", [](Q& X) { X.ApplyUpdates(); });
  Proc("procedure CancelUpdates", [](Q& X) { X.CancelUpdates(); });
  Proc("procedure MoveFirst", [](Q& X) { X.MoveFirst(); });
  Proc("procedure MovePrior", [](Q& X) { X.MovePrior(); });
  Proc("procedure MoveNext", [](Q& X) { X.MoveNext(); });
  Proc("procedure MoveLast", [](Q& X) { X.MoveLast(); });
  DeclareRecordWalk<Q>(C, K);
  C.DeclareMethod(K, "function FieldCount: Integer",
                  Method<Q>([](Q& X, HostCall& H) { ResultInt(H, X.FieldCount()); }));
  C.DeclareMethod(K,
                  "function Locate(const FieldNames: String; FieldValues: array of Variant; "
                  "Options: TLocateOptions): Boolean",
                  Method<Q>([](Q& X, HostCall& H) {
                    // A script may pass one value or an array. Locate takes a vector, so a lone
                    // value such as 5 becomes a vector of one element.
                    Variant V = H.ArgVariant(1);
                    std::vector<Variant> Values;
                    if (V.IsArray())
                      Values = V.GetArray();
                    else
                      Values.push_back(V);
                    ResultBool(H, X.Locate(StrArg(H, 0), Values, TLocateOptions(SetArg(H, 2))));
                  }));
  C.DeclareMethod(K, "procedure LoadFromStream(const FieldName: String; Stream: TStream)",
                  Method<Q>([](Q& X, HostCall& H) {
                    // Loading starts at the stream's current position, not at its beginning, so a
                    // script that has just written the stream has to move back first.
                    TStream& S = NeedObject<TStream>(H, 1);
                    // Room for what is left: size 10 at position 4 gives a buffer of 6 bytes.
                    std::string Data(size_t(S.Size() - S.Position()), '\0');
                    // Read may deliver fewer bytes than asked for. Cutting the buffer to the
                    // returned count keeps the zero filler out of the field.
                    Data.resize(size_t(S.Read(Data.data(), int64_t(Data.size()))));
                    std::istringstream In(Data);
                    X.LoadFromStream(StrArg(H, 0), In);
                  }));
  C.DeclareMethod(K, "procedure SaveToStream(const FieldName: String; Stream: TStream)",
                  Method<Q>([](Q& X, HostCall& H) {
                    // The field is collected in memory first, because the query writes to a
                    // standard stream and the script passes a TStream. If reading the field
                    // throws, the script's stream has not been written to.
                    std::ostringstream Out;
                    X.SaveToStream(StrArg(H, 0), Out);
                    std::string Data = Out.str();
                    NeedObject<TStream>(H, 1).Write(Data.data(), int64_t(Data.size()));
                  }));
  C.DeclareProperty(
      K, "Fields", "Variant String", A::ReadWrite,
      Method<Q>([](Q& X, HostCall& H) { H.SetResult(X.GetFields(StrArg(H, 0))); }),
      Method<Q>([](Q& X, HostCall& H) { X.SetFields(StrArg(H, 0), H.ArgVariant(1)); }), true);
  C.DeclareProperty(
      K, "AsI", "Integer String", A::ReadWrite,
      Method<Q>([](Q& X, HostCall& H) { ResultInt(H, X.AsI(StrArg(H, 0))); }),
      Method<Q>([](Q& X, HostCall& H) { X.SetAsI(StrArg(H, 0), int32_t(IntArg(H, 1))); }));
  C.DeclareProperty(K, "AsF", "Double String", A::ReadWrite,
                    Method<Q>([](Q& X, HostCall& H) { ResultFloat(H, X.AsF(StrArg(H, 0))); }),
                    Method<Q>([](Q& X, HostCall& H) { X.SetAsF(StrArg(H, 0), FloatArg(H, 1)); }));
  // A date crosses the script boundary as a floating-point number in both directions, hence the
  // float helpers here.
  C.DeclareProperty(
      K, "AsDT", "TDateTime String", A::ReadWrite,
      Method<Q>([](Q& X, HostCall& H) { ResultFloat(H, X.AsDT(StrArg(H, 0))); }),
      Method<Q>([](Q& X, HostCall& H) { X.SetAsDT(StrArg(H, 0), TDateTime(FloatArg(H, 1))); }));
  C.DeclareProperty(K, "AsS", "String String", A::ReadWrite,
                    Method<Q>([](Q& X, HostCall& H) { ResultStr(H, X.AsS(StrArg(H, 0))); }),
                    Method<Q>([](Q& X, HostCall& H) { X.SetAsS(StrArg(H, 0), StrArg(H, 1)); }));
  C.DeclareProperty(K, "State", "TDataSetState", A::ReadOnly,
                    Method<Q>([](Q& X, HostCall& H) { ResultInt(H, X.State()); }));
  C.DeclareProperty(K, "UseGenerator", "TUseGeneratorOption", A::ReadWrite,
                    Method<Q>([](Q& X, HostCall& H) { ResultInt(H, X.UseGenerator); }),
                    Method<Q>([](Q& X, HostCall& H) {
                      // The number is checked while still 64 bits wide, before the cast to the
                      // enumeration. Both end values are accepted, and a refused value leaves the
                      // old setting in place.
                      int64_t V = IntArg(H, 0);
                      if (V < ugNotUse || V > ugApplyUpdates)
                        throw ERangeError("UseGenerator out of range");
                      X.UseGenerator = TUseGeneratorOption(V);
                    }));
  C.DeclareProperty(K, "UseExecuteBlock", "Boolean", A::ReadWrite,
                    Method<Q>([](Q& X, HostCall& H) { ResultBool(H, X.UseExecuteBlock()); }),
                    Method<Q>([](Q& X, HostCall& H) { X.SetUseExecuteBlock(BoolArg(H, 0)); }));
}

} // namespace

// Public entry for the query class, separate from the session's so that a caller can place the two
// declarations independently.
void DeclareSqlQueryApi(pascal::Compiler& C) {
  DeclareSqlQuery(C);
}

// The declarations made here refer to other script types by name, among them TkxSQLQuery, TkxForm,
// TCreateFormEvent and TNotifyEvent.
void DeclareSessionApi(pascal::Compiler& C) {
  DeclareSession(C);
}

} // namespace kx
