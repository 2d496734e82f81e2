/*
 * Runs SQL through Firebird's DSQL calls and converts values in both directions. Prepare sets up
 * the parameters and the server handle, and Describe lays out the column and parameter buffers
 * that later executions share. An execution closes the old cursor, binds the parameter values and
 * then opens a cursor or receives one row directly; Fetch makes a row current, and GetValue reads
 * it from buffers that the next fetch overwrites. FHandle, FCursorOpen, FSingletonPending and
 * FRowValid carry the state between these calls. A statement registers with its connection and
 * drops its handle when the connection closes or is destroyed.
 */
#include "db/Statement.h"

#include "base/Exceptions.h"
#include "db/BlobIo.h"
#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/FbError.h"
#include "db/StatementTimer.h"
#include "db/Transaction.h"
#include "db/ValueConvert.h"

#include <cmath>
#include <cstring>

namespace kx {

namespace {

// Firebird counts days from 1858-11-17, the Pascal encoding from 1899-12-30.
constexpr int FbDateOffset = 15018;
constexpr double FbTimeUnitsPerDay = 864000000.0; // TIME counts 1/10 000 s

// Types of newer servers that the 3.0 header does not name; they are read as
// text, which the server converts to.
constexpr int SqlTimestampTzEx = 32748, SqlTimeTzEx = 32750, SqlInt128 = 32752,
              SqlTimestampTz = 32754, SqlTimeTz = 32756, SqlDec16 = 32760, SqlDec34 = 32762;

constexpr int CharSetNone = 0, CharSetOctets = 1, CharSetUnicodeFss = 3, CharSetUtf8 = 4;

int BytesPerChar(int CharSet) {
  switch (CharSet) {
  case CharSetUtf8:
    return 4;
  case CharSetUnicodeFss:
    return 3;
  default:
    return 1;
  }
}

int64_t Pow10(int N) {
  int64_t R = 1;
  while (N-- > 0)
    R *= 10;
  return R;
}

// Up to four decimals fit Currency, which counts ten-thousandths: 1234 with scale -2 is 12.34 and
// is stored as 1234 * 100 = 123400. A finer scale goes through double and keeps only the digits a
// double can hold.
Variant ScaledValue(int64_t V, int Scale) {
  if (Scale == 0) return Variant(V);
  if (Scale >= -4) return Variant(Currency{V * Pow10(4 + Scale)});
  return Variant(double(V) / double(Pow10(-Scale)));
}

// Before the Pascal epoch the day is negative, but the time of day still counts away from zero:
// 1899-12-29 06:00 has D = 15017, so Days is -1, Frac is 0.25 and the result is -1.25.
Variant DateValue(ISC_DATE D, ISC_TIME T) {
  double Days = double(D - FbDateOffset);
  double Frac = double(T) / FbTimeUnitsPerDay;
  return Variant::FromDateTime(Days < 0 ? Days - Frac : Days + Frac);
}

// The inverse of DateValue: trunc and fabs take -1.25 apart into day -1 and a quarter of a day,
// which is 216000000 units.
void SplitDate(TDateTime V, ISC_DATE& D, ISC_TIME& T) {
  double Days = std::trunc(V);
  double Units = std::nearbyint(std::fabs(V - Days) * FbTimeUnitsPerDay);
  // Rounding can reach a full day, which is no valid TIME; it becomes midnight of the next day.
  if (Units >= FbTimeUnitsPerDay) {
    Units -= FbTimeUnitsPerDay;
    Days += 1;
  }
  D = ISC_DATE(Days) + FbDateOffset;
  T = ISC_TIME(Units);
}

std::string AsciiLower(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    C = char(C >= 'A' && C <= 'Z' ? C + 32 : C);
  return R;
}

// XSQLDA ends in an array whose length is chosen at run time, so it is allocated as raw bytes and
// has to be released the same way.
struct TDaDeleter {
  void operator()(XSQLDA* P) const { ::operator delete(P); }
};
using TDaPtr = std::unique_ptr<XSQLDA, TDaDeleter>;

// sqln tells the client library how many entries fit. At least one is allocated, so a statement
// without columns or parameters still has a valid descriptor.
TDaPtr NewDa(int N) {
  if (N < 1) N = 1;
  void* Mem = ::operator new(XSQLDA_LENGTH(N));
  std::memset(Mem, 0, XSQLDA_LENGTH(N));
  TDaPtr Da(static_cast<XSQLDA*>(Mem));
  Da->version = SQLDA_VERSION1;
  Da->sqln = short(N);
  return Da;
}

} // namespace

struct TFbStatement::TBuffers {
  TDaPtr Out;
  TDaPtr In;
  std::vector<int64_t> OutData; // 8-byte aligned column buffers
  std::vector<short> OutInd;
  // Per input placeholder: a fixed buffer, a text buffer and the indicator.
  struct TInput {
    alignas(8) char Fixed[16];
    std::string Text;
    short Ind = 0;
    // What the server described, kept apart because BindParams overwrites the type, length and
    // scale in the descriptor at each execution and needs the original ones the next time.
    short DescribedType = 0, DescribedSubType = 0, DescribedLen = 0, DescribedScale = 0;
  };
  std::vector<TInput> Inputs;
  // The input descriptor an execution passes: none without parameters.
  XSQLDA* InputArea() const { return Inputs.empty() ? nullptr : In.get(); }
};

TFbStatement::TFbStatement(TFbConnection& Connection) : FConnection(&Connection) {
  FConnection->Register(this);
}

TFbStatement::~TFbStatement() {
  // Unprepare can raise, and an exception must not leave a destructor.
  try {
    Unprepare();
  } catch (...) {
  }
  if (FConnection) FConnection->Unregister(this);
}

TFbConnection& TFbStatement::Conn() const {
  if (!FConnection) throw EDatabaseError("Statement: its connection was freed");
  return *FConnection;
}

void TFbStatement::ConnectionClosing() {
  // The attachment goes away: free the server handle while it still can be.
  if (FHandle && FConnection && FConnection->Connected()) {
    ISC_STATUS_ARRAY Status;
    FConnection->Client().isc_dsql_free_statement(Status, &FHandle, DSQL_drop);
  }
  // Without a handle Execute refuses to run until the next Prepare. FConnection stays set, so the
  // statement can be prepared again once the connection is back.
  FHandle = 0;
  FCursorOpen = FSingletonPending = FRowValid = false;
}

void TFbStatement::ConnectionDestroyed() {
  FHandle = 0;
  FCursorOpen = FSingletonPending = FRowValid = false;
  // From here on Conn raises, and the destructor skips Unregister on the object that is gone.
  FConnection = nullptr;
}

void TFbStatement::Unprepare() {
  FCursorOpen = FSingletonPending = FRowValid = false;
  FExecTrans = nullptr;
  if (!FHandle) return;
  ISC_STATUS_ARRAY Status;
  isc_stmt_handle H = FHandle;
  // Cleared before the call, so a free that fails is not tried again with the same handle.
  FHandle = 0;
  FColumns.clear();
  FBuf.reset();
  if (!FConnection || !FConnection->Connected()) return;
  TTimedCall Timed(*FConnection, TCallKind::Other);
  if (FConnection->Client().isc_dsql_free_statement(Status, &H, DSQL_drop))
    FConnection->RaiseError(Status, "Free statement: ");
}

void TFbStatement::Prepare(TFbTransaction& Trans, std::string_view Sql, bool NamedParams) {
  Unprepare();
  TFbConnection& C = Conn();
  const TFbClient& Api = C.Client();
  FSql = std::string(Sql);
  TParsedSql Parsed;
  if (NamedParams) {
    Parsed = ParseNamedParams(Sql);
  } else {
    Parsed.Sql = FSql;
  }
  // Keep the values of parameters that keep their names.
  TParams Old = std::move(FParams);
  FParams.Clear();
  FParamOfPlaceholder.clear();
  for (size_t I = 0; I < Parsed.Names.size(); ++I) {
    const std::string& N = Parsed.Names[I];
    // A name used twice shares one parameter: :X, :Y, :X give the parameters X and Y and the
    // placeholder indexes 0, 1, 0. A placeholder without a name gets a parameter of its own, named
    // by its position from 1.
    TParam* P = N.empty() ? nullptr : FParams.FindParam(N);
    if (!P) {
      P = &FParams.Add(N.empty() ? std::to_string(I + 1) : N);
      if (TParam* O = N.empty() ? nullptr : Old.FindParam(N)) P->Value = O->Value;
    }
    FParamOfPlaceholder.push_back(size_t(P - &FParams[0]));
  }

  ISC_STATUS_ARRAY Status;
  isc_stmt_handle H = 0;
  // A text of many thousands of conditions takes long to compile.
  TTimedCall Timed(C, TTimedCall::TClock::now());
  if (Api.isc_dsql_allocate_statement(Status, C.Handle(), &H))
    Timed.Fail(Status, "Allocate statement: ");
  FHandle = H;
  FBuf = std::make_unique<TBuffers>();
  // Up to 20 columns are described by the prepare call itself; Describe asks again with a larger
  // descriptor when there are more.
  FBuf->Out = NewDa(20);
  if (Api.isc_dsql_prepare(Status, Trans.Handle(), &FHandle, 0, Parsed.Sql.c_str(), SQL_DIALECT_V6,
                           FBuf->Out.get())) {
    // A status vector of its own, so that dropping the handle does not overwrite the prepare error
    // reported below.
    ISC_STATUS_ARRAY Ignored;
    Api.isc_dsql_free_statement(Ignored, &FHandle, DSQL_drop);
    FHandle = 0;
    FBuf.reset();
    Timed.Fail(Status, "");
  }
  Describe();
}

// Learns from the server what was prepared and builds the buffers for it. FParamOfPlaceholder must
// be filled before, as its size is the number of parameters expected. Columns are handled first,
// then the input placeholders.
void TFbStatement::Describe() {
  const TFbClient& Api = Conn().Client();
  ISC_STATUS_ARRAY Status;
  // Statement type.
  static const char TypeItem[] = {isc_info_sql_stmt_type};
  char Info[64];
  FType = TStatementType::Unknown;
  if (!Api.isc_dsql_sql_info(Status, &FHandle, sizeof TypeItem, TypeItem, sizeof Info, Info) &&
      Info[0] == isc_info_sql_stmt_type) {
    // The reply is the item byte, a two-byte length and then the number in that many bytes, so the
    // value starts at Info + 3.
    short Len = short(Api.isc_vax_integer(Info + 1, 2));
    long T = Api.isc_vax_integer(Info + 3, Len);
    switch (T) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd:
      FType = TStatementType::Select;
      break;
    case isc_info_sql_stmt_insert:
      FType = TStatementType::Insert;
      break;
    case isc_info_sql_stmt_update:
      FType = TStatementType::Update;
      break;
    case isc_info_sql_stmt_delete:
      FType = TStatementType::Delete;
      break;
    case isc_info_sql_stmt_ddl:
      FType = TStatementType::Ddl;
      break;
    case isc_info_sql_stmt_exec_procedure:
      FType = TStatementType::ExecProcedure;
      break;
    default:
      FType = TStatementType::Other;
    }
  }
  // Output columns.
  XSQLDA* Out = FBuf->Out.get();
  // sqld is the number of columns the statement has, sqln the number there was room for. With 25
  // columns the descriptor of 20 is replaced by one of 25 and filled by a second call.
  if (Out->sqld > Out->sqln) {
    FBuf->Out = NewDa(Out->sqld);
    Out = FBuf->Out.get();
    if (Api.isc_dsql_describe(Status, &FHandle, SQL_DIALECT_V6, Out))
      Conn().RaiseError(Status, "Describe: ");
  }
  FColumns.clear();
  size_t Words = 0;
  std::vector<size_t> Offsets;
  for (int I = 0; I < Out->sqld; ++I) {
    XSQLVAR& V = Out->sqlvar[I];
    TColumnInfo Col;
    Col.Name.assign(V.aliasname, size_t(V.aliasname_length));
    Col.Relation.assign(V.relname, size_t(V.relname_length));
    Col.FieldName.assign(V.sqlname, size_t(V.sqlname_length));
    Col.Nullable = (V.sqltype & 1) != 0;
    int T = V.sqltype & ~1;
    switch (T) {
    case SqlInt128:
    case SqlDec16:
    case SqlDec34:
    case SqlTimestampTz:
    case SqlTimeTz:
    case SqlTimestampTzEx:
    case SqlTimeTzEx:
      // Read as text: the server converts.
      V.sqltype = short(SQL_VARYING | (V.sqltype & 1));
      V.sqllen = 64;
      V.sqlsubtype = CharSetNone;
      V.sqlscale = 0;
      T = SQL_VARYING;
      break;
    default:
      break;
    }
    switch (T) {
    case SQL_TEXT:
    case SQL_VARYING: {
      // The low byte of the subtype is the character set; the byte above it is the collation.
      int Cs = V.sqlsubtype & 0xFF;
      if (Cs == CharSetOctets) {
        Col.DataType = TFieldType::ftBytes;
        Col.Size = V.sqllen;
      } else {
        Col.DataType = T == SQL_TEXT ? TFieldType::ftFixedChar : TFieldType::ftString;
        // sqllen counts bytes: a VARCHAR(10) in UTF-8 is described with 40 and gets Size 10.
        Col.Size = V.sqllen / BytesPerChar(Cs);
      }
      break;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      if (V.sqlscale == 0) {
        Col.DataType = T == SQL_SHORT  ? TFieldType::ftSmallint
                       : T == SQL_LONG ? TFieldType::ftInteger
                                       : TFieldType::ftLargeint;
      } else {
        // The same limit as in ScaledValue: a NUMERIC(18,6) has sqlscale -6 and becomes ftFMTBcd
        // with Size 6.
        Col.DataType = V.sqlscale >= -4 ? TFieldType::ftBCD : TFieldType::ftFMTBcd;
        Col.Size = -V.sqlscale;
      }
      break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      Col.DataType = TFieldType::ftFloat;
      break;
    case SQL_TYPE_DATE:
      Col.DataType = TFieldType::ftDate;
      break;
    case SQL_TYPE_TIME:
      Col.DataType = TFieldType::ftTime;
      break;
    case SQL_TIMESTAMP:
      Col.DataType = TFieldType::ftDateTime;
      break;
    case SQL_BLOB:
      Col.DataType = V.sqlsubtype == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
      break;
    case SQL_BOOLEAN:
      Col.DataType = TFieldType::ftBoolean;
      break;
    case SQL_NULL:
      Col.DataType = TFieldType::ftUnknown;
      break;
    default:
      throw EDatabaseError("Column \"" + Col.Name + "\": the Firebird type " + std::to_string(T) +
                           " (arrays and the like) is not supported");
    }
    // Offsets are noted instead of addresses, because OutData gets its size only after the loop.
    Offsets.push_back(Words);
    // Two bytes are added for the length in front of a VARCHAR, then the sum is rounded up to
    // words of eight: sqllen 10 takes (10 + 2 + 7) / 8 = 2 words, an INTEGER of 4 takes 1.
    Words += (size_t(V.sqllen) + 2 + 7) / 8;
    FColumns.push_back(std::move(Col));
  }
  FBuf->OutData.assign(Words ? Words : 1, 0);
  FBuf->OutInd.assign(FColumns.size(), 0);
  for (int I = 0; I < Out->sqld; ++I) {
    // The descriptor now holds addresses into OutData and OutInd, so neither may be resized while
    // it is in use.
    Out->sqlvar[I].sqldata = reinterpret_cast<char*>(FBuf->OutData.data() + Offsets[size_t(I)]);
    Out->sqlvar[I].sqlind = &FBuf->OutInd[size_t(I)];
  }
  // Input placeholders.
  size_t NIn = FParamOfPlaceholder.size();
  FBuf->In = NewDa(int(NIn));
  if (Api.isc_dsql_describe_bind(Status, &FHandle, SQL_DIALECT_V6, FBuf->In.get()))
    Conn().RaiseError(Status, "Describe parameters: ");
  XSQLDA* In = FBuf->In.get();
  if (size_t(In->sqld) != NIn) {
    if (size_t(In->sqld) > NIn) {
      // "?" inside text we did not rewrite (a PSQL body): bind them by number.
      for (size_t I = NIn; I < size_t(In->sqld); ++I) {
        // When named parameters are off NIn starts at 0, so two "?" in the text become the
        // parameters "1" and "2".
        FParams.Add(std::to_string(I + 1));
        FParamOfPlaceholder.push_back(FParams.Count() - 1);
      }
      NIn = size_t(In->sqld);
      FBuf->In = NewDa(int(NIn));
      In = FBuf->In.get();
      if (Api.isc_dsql_describe_bind(Status, &FHandle, SQL_DIALECT_V6, In))
        Conn().RaiseError(Status, "Describe parameters: ");
    } else {
      throw EDatabaseError("Statement: " + std::to_string(NIn) + " parameters written, " +
                           std::to_string(In->sqld) + " known to the server");
    }
  }
  FBuf->Inputs.assign(NIn, {});
  for (size_t I = 0; I < NIn; ++I) {
    auto& B = FBuf->Inputs[I];
    XSQLVAR& V = In->sqlvar[I];
    B.DescribedType = short(V.sqltype & ~1);
    B.DescribedSubType = V.sqlsubtype;
    B.DescribedLen = V.sqllen;
    B.DescribedScale = V.sqlscale;
  }
}

// Fills the input descriptor afresh for one execution. A value is sent in the type its Variant has
// and the server converts it to the target; the described type is consulted for blobs, booleans,
// dates and texts.
void TFbStatement::BindParams(TFbTransaction& Trans) {
  XSQLDA* In = FBuf->In.get();
  for (size_t I = 0; I < FBuf->Inputs.size(); ++I) {
    auto& B = FBuf->Inputs[I];
    XSQLVAR& V = In->sqlvar[I];
    const TParam& P = FParams[FParamOfPlaceholder[I]];
    const Variant& Val = P.Value;
    V.sqlind = &B.Ind;
    V.sqlscale = 0;
    V.sqlsubtype = 0;
    B.Ind = 0;
    if (Val.IsEmptyOrNull()) {
      B.Ind = -1;
      // An empty text with the indicator at -1 stands for null whatever the target is. The test
      // comes before the blob branch, so a null creates no blob.
      V.sqltype = short(SQL_TEXT | 1);
      V.sqllen = 0;
      V.sqldata = B.Fixed;
      continue;
    }
    if (Val.IsArray()) throw EDatabaseError("Parameter \"" + P.Name + "\": arrays cannot be bound");
    if (B.DescribedType == SQL_BLOB) {
      // The content is stored as a new blob first and only its id is bound, so it has to be
      // written in the transaction that then executes the statement.
      TFbBlobWriter W(Conn(), Trans);
      W.Write(Val.IsString() ? std::string_view(Val.GetString()) : ValueToText(Val));
      ISC_QUAD Id = W.Close();
      std::memcpy(B.Fixed, &Id, sizeof Id);
      V.sqltype = short(SQL_BLOB | 1);
      V.sqlsubtype = B.DescribedSubType;
      V.sqllen = sizeof(ISC_QUAD);
      V.sqldata = B.Fixed;
      continue;
    }
    V.sqldata = B.Fixed;
    switch (Val.VarType()) {
    case TVarType::vtBoolean:
      if (B.DescribedType == SQL_BOOLEAN) {
        B.Fixed[0] = Val.GetBool() ? 1 : 0;
        V.sqltype = short(SQL_BOOLEAN | 1);
        V.sqllen = 1;
      } else {
        short S = Val.GetBool() ? 1 : 0;
        std::memcpy(B.Fixed, &S, sizeof S);
        V.sqltype = short(SQL_SHORT | 1);
        V.sqllen = sizeof S;
      }
      break;
    case TVarType::vtInteger: {
      int64_t X = Val.GetInt();
      std::memcpy(B.Fixed, &X, sizeof X);
      V.sqltype = short(SQL_INT64 | 1);
      V.sqllen = sizeof X;
      break;
    }
    case TVarType::vtDouble: {
      double X = Val.GetDouble();
      std::memcpy(B.Fixed, &X, sizeof X);
      V.sqltype = short(SQL_DOUBLE | 1);
      V.sqllen = sizeof X;
      break;
    }
    case TVarType::vtCurrency: {
      // Scaled is the amount times 10000 and goes out unchanged with scale -4: 12.34 is sent as
      // 123400.
      int64_t X = Val.GetCurrency().Scaled;
      std::memcpy(B.Fixed, &X, sizeof X);
      V.sqltype = short(SQL_INT64 | 1);
      V.sqlscale = -4;
      V.sqllen = sizeof X;
      break;
    }
    case TVarType::vtDate: {
      ISC_DATE D;
      ISC_TIME T;
      SplitDate(Val.GetDate(), D, T);
      if (B.DescribedType == SQL_TYPE_DATE) {
        std::memcpy(B.Fixed, &D, sizeof D);
        V.sqltype = short(SQL_TYPE_DATE | 1);
        V.sqllen = sizeof D;
      } else if (B.DescribedType == SQL_TYPE_TIME) {
        std::memcpy(B.Fixed, &T, sizeof T);
        V.sqltype = short(SQL_TYPE_TIME | 1);
        V.sqllen = sizeof T;
      } else {
        ISC_TIMESTAMP Ts{D, T};
        std::memcpy(B.Fixed, &Ts, sizeof Ts);
        V.sqltype = short(SQL_TIMESTAMP | 1);
        V.sqllen = sizeof Ts;
      }
      break;
    }
    case TVarType::vtString: {
      // The copy lives in Inputs until the next binding, which keeps the address in the descriptor
      // valid through the execute call.
      B.Text = Val.GetString();
      // sqllen is a signed 16-bit number, so 32767 is the longest text it can describe.
      if (B.Text.size() > 32767)
        throw EDatabaseError("Parameter \"" + P.Name + "\": a text of " +
                             std::to_string(B.Text.size()) + " bytes is too long for a " +
                             "non-blob parameter");
      V.sqltype = short(SQL_TEXT | 1);
      V.sqllen = short(B.Text.size());
      // Texts keep the character set of the column they go to.
      if (B.DescribedType == SQL_TEXT || B.DescribedType == SQL_VARYING)
        V.sqlsubtype = B.DescribedSubType;
      V.sqldata = B.Text.data();
      break;
    }
    default:
      break;
    }
  }
}

// The common start of Execute and ExecuteForRow. The cursor goes first, because Firebird refuses
// to execute a statement whose cursor is still open. The transaction is remembered for GetValue,
// which reads blobs through it.
void TFbStatement::BeginExecute(TFbTransaction& Trans) {
  CloseCursor();
  BindParams(Trans);
  FExecTrans = &Trans;
  FRowValid = false;
}

// A select opens a cursor for Fetch. Another statement with columns, such as EXECUTE PROCEDURE
// with output values, has its single row put straight into the output buffers. Without columns
// there is nothing to fetch.
void TFbStatement::Execute(TFbTransaction& Trans) {
  if (!FHandle) throw EDatabaseError("Statement: not prepared");
  const TFbClient& Api = Conn().Client();
  // A kept select would hold the table DDL changes in use.
  if (FType == TStatementType::Ddl) FConnection->DropKeptStatements();
  BeginExecute(Trans);
  XSQLDA* In = FBuf->InputArea();
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(Conn(), TTimedCall::TClock::now());
  if (FType == TStatementType::Select) {
    if (Api.isc_dsql_execute(Status, Trans.Handle(), &FHandle, SQL_DIALECT_V6, In))
      Timed.Fail(Status, "");
    // Set only after success, so that Fetch returns false after a failed execute.
    FCursorOpen = true;
  } else if (!FColumns.empty()) {
    if (Api.isc_dsql_execute2(Status, Trans.Handle(), &FHandle, SQL_DIALECT_V6, In,
                              FBuf->Out.get()))
      Timed.Fail(Status, "");
    FSingletonPending = true;
  } else {
    if (Api.isc_dsql_execute(Status, Trans.Handle(), &FHandle, SQL_DIALECT_V6, In))
      Timed.Fail(Status, "");
  }
}

// Reads one row without a cursor: the row is current at once for GetValue. A Fetch afterwards
// would give it up and return false, as no cursor is open. A select that finds several rows is an
// error.
bool TFbStatement::ExecuteForRow(TFbTransaction& Trans) {
  if (!FHandle) throw EDatabaseError("Statement: not prepared");
  if (FColumns.empty()) throw EDatabaseError("Statement: no columns to read a row of");
  const TFbClient& Api = Conn().Client();
  BeginExecute(Trans);
  XSQLDA* In = FBuf->InputArea();
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(Conn(), TTimedCall::TClock::now());
  const ISC_STATUS Rc =
      Api.isc_dsql_execute2(Status, Trans.Handle(), &FHandle, SQL_DIALECT_V6, In, FBuf->Out.get());
  // No row is the end of the stream, not an error.
  if (Rc && Status[1] == isc_stream_eof) return false;
  if (Rc) Timed.Fail(Status, "");
  FRowValid = true;
  return true;
}

bool TFbStatement::Fetch() {
  // The row already lies in the buffers and is handed out once; the next call finds no open cursor
  // and returns false.
  if (FSingletonPending) {
    FSingletonPending = false;
    FRowValid = true;
    return true;
  }
  FRowValid = false;
  if (!FCursorOpen) return false;
  const TFbClient& Api = Conn().Client();
  ISC_STATUS_ARRAY Status;
  // Each fetch has the limit of its own: a cursor may be fetched from page
  // after page, long after its execution.
  TTimedCall Timed(Conn(), TTimedCall::TClock::now());
  ISC_STATUS Rc = Api.isc_dsql_fetch(Status, &FHandle, SQL_DIALECT_V6, FBuf->Out.get());
  // The client library answers 100 after the last row. Closing the cursor leaves the statement
  // prepared for another execution.
  if (Rc == 100) {
    CloseCursor();
    return false;
  }
  if (Rc) {
    // CloseCursor has its own status vector, so the fetch error is still in Status for the report.
    CloseCursor();
    Timed.Fail(Status, "Fetch: ");
  }
  FRowValid = true;
  return true;
}

void TFbStatement::CloseCursor() {
  FSingletonPending = false;
  if (!FCursorOpen) return;
  FCursorOpen = false;
  if (!FHandle || !FConnection || !FConnection->Connected()) return;
  // The cursor may already be closed by the end of its transaction.
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(*FConnection, TCallKind::Other);
  FConnection->Client().isc_dsql_free_statement(Status, &FHandle, DSQL_close);
}

// Compares with the column aliases, ignoring case for ASCII letters only. Of two columns with the
// same name the first is found; -1 means there is none.
int TFbStatement::FindColumn(std::string_view Name) const {
  std::string L = AsciiLower(Name);
  for (size_t I = 0; I < FColumns.size(); ++I)
    if (AsciiLower(FColumns[I].Name) == L) return int(I);
  return -1;
}

// Checks neither the index nor the current row; GetValue and GetBlobId do that before they call
// it. A negative indicator means null.
bool TFbStatement::IsNull(int I) const {
  const XSQLVAR& V = FBuf->Out->sqlvar[I];
  return (V.sqltype & 1) && *V.sqlind < 0;
}

Variant TFbStatement::GetValue(int I) const {
  if (I < 0 || size_t(I) >= FColumns.size())
    throw EDatabaseError("Statement: column " + std::to_string(I) + " out of range");
  if (!FRowValid) throw EDatabaseError("Statement: no current row");
  if (IsNull(I)) return Variant::Null();
  const XSQLVAR& V = FBuf->Out->sqlvar[I];
  const char* D = V.sqldata;
  switch (V.sqltype & ~1) {
  case SQL_TEXT: {
    size_t N = size_t(V.sqllen);
    // A CHAR(5) in a single-byte set holding "ab" arrives with three blanks that are cut here. In
    // a bytes column a trailing 0x20 is data and stays.
    if (FColumns[size_t(I)].DataType != TFieldType::ftBytes)
      while (N > 0 && D[N - 1] == ' ')
        --N; // the padding of CHAR
    return Variant(std::string(D, N));
  }
  case SQL_VARYING: {
    unsigned short N;
    std::memcpy(&N, D, 2);
    return Variant(std::string(D + 2, N));
  }
  case SQL_SHORT: {
    short X;
    std::memcpy(&X, D, sizeof X);
    return ScaledValue(X, V.sqlscale);
  }
  case SQL_LONG: {
    int32_t X;
    std::memcpy(&X, D, sizeof X);
    return ScaledValue(X, V.sqlscale);
  }
  case SQL_INT64: {
    int64_t X;
    std::memcpy(&X, D, sizeof X);
    return ScaledValue(X, V.sqlscale);
  }
  case SQL_FLOAT: {
    float X;
    std::memcpy(&X, D, sizeof X);
    return Variant(double(X));
  }
  case SQL_DOUBLE:
  case SQL_D_FLOAT: {
    double X;
    std::memcpy(&X, D, sizeof X);
    return Variant(X);
  }
  case SQL_TYPE_DATE: {
    ISC_DATE X;
    std::memcpy(&X, D, sizeof X);
    return DateValue(X, 0);
  }
  case SQL_TYPE_TIME: {
    ISC_TIME X;
    std::memcpy(&X, D, sizeof X);
    // A time alone is a fraction of a day: 06:00 is 216000000 units and gives 0.25.
    return Variant::FromDateTime(double(X) / FbTimeUnitsPerDay);
  }
  case SQL_TIMESTAMP: {
    ISC_TIMESTAMP X;
    std::memcpy(&X, D, sizeof X);
    return DateValue(X.timestamp_date, X.timestamp_time);
  }
  case SQL_BLOB: {
    ISC_QUAD Id;
    std::memcpy(&Id, D, sizeof Id);
    // The row holds only the blob's id. The content is read now, through the transaction of the
    // last execution, which must therefore still exist.
    if (!FExecTrans) throw EDatabaseError("Statement: blob read without a transaction");
    TFbBlobReader R(Conn(), *FExecTrans, Id);
    return Variant(R.ReadAll(Conn().InProcess()));
  }
  case SQL_BOOLEAN:
    return Variant(D[0] != 0);
  case SQL_NULL:
    return Variant::Null();
  }
  return Variant::Null();
}

// Hands out the id so that ReadBlob can fetch the content later. Unlike GetValue it answers a bad
// index, a missing row or a null with false, and Id is then left unchanged.
bool TFbStatement::GetBlobId(int I, uint64_t& Id) const {
  if (I < 0 || size_t(I) >= FColumns.size() || !FRowValid || IsNull(I)) return false;
  const XSQLVAR& V = FBuf->Out->sqlvar[I];
  if ((V.sqltype & ~1) != SQL_BLOB) return false;
  static_assert(sizeof(ISC_QUAD) == sizeof(uint64_t));
  std::memcpy(&Id, V.sqldata, sizeof Id);
  return true;
}

// Needs neither a statement nor a current row, only the eight bytes of the id and a transaction in
// which the blob can still be read.
Variant TFbStatement::ReadBlob(TFbConnection& Connection, TFbTransaction& Trans, uint64_t Id) {
  ISC_QUAD Quad;
  std::memcpy(&Quad, &Id, sizeof Quad);
  TFbBlobReader R(Connection, Trans, Quad);
  return Variant(R.ReadAll(Connection.InProcess()));
}

// Sums the inserted, updated and deleted rows the server reports for the statement. An unprepared
// statement or a failed query gives 0, not an exception.
int64_t TFbStatement::RowsAffected() const {
  if (!FHandle) return 0;
  const TFbClient& Api = Conn().Client();
  static const char Items[] = {isc_info_sql_records};
  char Buf[128];
  ISC_STATUS_ARRAY Status;
  isc_stmt_handle H = FHandle;
  TTimedCall Timed(Conn(), TCallKind::Other);
  if (Api.isc_dsql_sql_info(Status, &H, sizeof Items, Items, sizeof Buf, Buf)) return 0;
  if (Buf[0] != isc_info_sql_records) return 0;
  int64_t Count = 0;
  // Skips the outer item byte and its two length bytes. Groups of item byte, two-byte length and
  // count follow: an UPDATE of 5 rows adds 5, while a count of selected rows is read past.
  const char* P = Buf + 3;
  while (P < Buf + sizeof Buf && *P != isc_info_end) {
    char Item = *P++;
    short Len = short(Api.isc_vax_integer(P, 2));
    P += 2;
    long N = Api.isc_vax_integer(P, Len);
    P += Len;
    if (Item == isc_info_req_insert_count || Item == isc_info_req_update_count ||
        Item == isc_info_req_delete_count)
      Count += N;
  }
  return Count;
}

// Returns the generator's value after Step was added; a Step of 0 reads it unchanged. rdb$database
// has exactly one row, so the select gives one value. Generators stand outside transactions:
// rolling Trans back does not undo the step.
int64_t GenId(TFbConnection& Connection, TFbTransaction& Trans, const std::string& Generator,
              int64_t Step) {
  TFbStatement S(Connection);
  S.Prepare(Trans,
            "select gen_id(" + Generator + "," + std::to_string(Step) + ") from rdb$database");
  S.Execute(Trans);
  if (!S.Fetch()) throw EDatabaseError("Generator " + Generator + ": no value");
  Variant V = S.GetValue(0);
  return V.IsInteger() ? V.GetInt() : 0;
}

} // namespace kx
