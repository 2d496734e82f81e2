{ Helpers shared by the platform's program (Free Pascal, FPC defined) and the
  engine's programs: they turn each call's value into the text the table
  holds, and hand values over through routines so that no compiler folds a
  call into a constant. }

{$IFDEF FPC}
{ Pascal Script computes Integers in 32 bits; Free Pascal widens them to 64
  in expressions, so the platform's Integer values are cut to 32 bits here. }
function I32(X: LongInt): String;
begin
  Result := IntToStr(X);
end;
{$ELSE}
{ The engine's Integer value as it is, so a value that leaked beyond 32 bits
  shows. }
function I32(X: Int64): String;
begin
  Result := IntToStr(X);
end;
{$ENDIF}

{ A value taken into an Integer, as an assignment to one takes it. }
function IStr(X: Integer): String;
begin
  Result := IntToStr(X);
end;

function I64(X: Int64): String;
begin
  Result := IntToStr(X);
end;

function F(X: Double): String;
begin
  Result := FloatToStr(X);
end;

function B(X: Boolean): String;
begin
  if X then
    Result := 'True'
  else
    Result := 'False';
end;

function C(X: Currency): String;
begin
  Result := CurrToStr(X);
end;

function V(const X: Variant): String;
begin
  Result := IntToStr(VarType(X)) + ':' + VarToStr(X);
end;

{ The sign of a comparison, which is all CompareStr and its kin promise. }
function Sgn(X: Integer): Integer;
begin
  if X < 0 then
    Result := -1
  else if X > 0 then
    Result := 1
  else
    Result := 0;
end;

function IV(X: Integer): Integer;
begin
  Result := X;
end;

function LV(X: Int64): Int64;
begin
  Result := X;
end;

function FV(X: Double): Double;
begin
  Result := X;
end;

function CV(X: Currency): Currency;
begin
  Result := X;
end;

function SV(const X: String): String;
begin
  Result := X;
end;

function VI(X: Integer): Variant;
begin
  Result := X;
end;

function VL(X: Int64): Variant;
begin
  Result := X;
end;

function VF(X: Double): Variant;
begin
  Result := X;
end;

function VC(X: Currency): Variant;
begin
  Result := X;
end;

function VS(const X: String): Variant;
begin
  Result := X;
end;

function VB(X: Boolean): Variant;
begin
  Result := X;
end;

function VN: Variant;
begin
  Result := Null;
end;

function VU: Variant;
begin
  Result := Unassigned;
end;

function Del(S: String; At, N: Integer): String;
begin
  Delete(S, At, N);
  Result := S;
end;

function Ins(const Part: String; S: String; At: Integer): String;
begin
  Insert(Part, S, At);
  Result := S;
end;

function YMD(X: TDateTime): String;
var
  Y, M, D: Word;
begin
  DecodeDate(X, Y, M, D);
  Result := IntToStr(Y) + '-' + IntToStr(M) + '-' + IntToStr(D);
end;

function HMS(X: TDateTime): String;
var
  H, M, S, Ms: Word;
begin
  DecodeTime(X, H, M, S, Ms);
  Result := IntToStr(H) + ':' + IntToStr(M) + ':' + IntToStr(S) + '.' + IntToStr(Ms);
end;

{ The Try* routines: the answer and the out value, which starts as a
  recognisable value so that what a failed call leaves there shows. }
function TInt(const S: String): String;
var
  X: Integer;
begin
  X := 77;
  Result := B(TryStrToInt(S, X)) + ' ' + IntToStr(X);
end;

function TInt64(const S: String): String;
var
  X: Int64;
begin
  X := 77;
  Result := B(TryStrToInt64(S, X)) + ' ' + IntToStr(X);
end;

function TFlt(const S: String): String;
var
  X: Double;
begin
  X := 7.5;
  Result := B(TryStrToFloat(S, X)) + ' ' + FloatToStr(X);
end;

function TDate(const S: String): String;
var
  X: TDateTime;
begin
  X := 7.5;
  Result := B(TryStrToDate(S, X)) + ' ' + FloatToStr(X);
end;

function TTime(const S: String): String;
var
  X: TDateTime;
begin
  X := 7.5;
  Result := B(TryStrToTime(S, X)) + ' ' + FloatToStr(X);
end;

function TDateTime_(const S: String): String;
var
  X: TDateTime;
begin
  X := 7.5;
  Result := B(TryStrToDateTime(S, X)) + ' ' + FloatToStr(X);
end;

function TEncDate(Y, M, D: Word): String;
var
  X: TDateTime;
begin
  X := 7.5;
  Result := B(TryEncodeDate(Y, M, D, X)) + ' ' + FloatToStr(X);
end;

function TEncTime(H, M, S, Ms: Word): String;
var
  X: TDateTime;
begin
  X := 7.5;
  Result := B(TryEncodeTime(H, M, S, Ms, X)) + ' ' + FloatToStr(X);
end;

{ Language rules: values of the small integer types handed over as such. }
function BV(X: Byte): Byte;
begin
  Result := X;
end;

function WV(X: Word): Word;
begin
  Result := X;
end;

function SBV(X: ShortInt): ShortInt;
begin
  Result := X;
end;

function SWV(X: SmallInt): SmallInt;
begin
  Result := X;
end;

function CaV(X: Cardinal): Cardinal;
begin
  Result := X;
end;

{ A Byte variable given its own not. }
function NotInPlace(X: Byte): String;
var
  B: Byte;
begin
  B := X;
  B := not B;
  Result := IntToStr(B);
end;

var
  GCount: Integer;

{ A function's name read in its body calls it again; Name := sets the result. }
function CountDown: Integer;
begin
  Dec(GCount);
  if GCount <= 0 then
    Result := 100
  else
    Result := CountDown + 1;
end;

function ByOwnName(N: Integer): String;
begin
  GCount := N;
  Result := IntToStr(CountDown);
end;

function NameSetsResult: Integer;
begin
  NameSetsResult := 7;
  Result := Result * 2;
end;

function NameInExpression: Integer;
begin
  GCount := GCount + 1;
  if GCount > 3 then
    NameInExpression := 1
  else
    NameInExpression := NameInExpression * 10;
end;

function NamedTwice(N: Integer): String;
begin
  GCount := N;
  Result := IntToStr(NameInExpression);
end;

{ A routine nested in a function sets the function's result by its name. }
function NestedSets(N: Integer): Integer;
  procedure Inner;
  begin
    NestedSets := N * 3;
  end;
begin
  Inner;
end;

function Depth(N: Integer): Integer;
begin
  if N <= 0 then
    Result := 0
  else
    Result := Depth(N - 1) + 1;
end;

{ A Null Variant assigned to a String. }
function NullToStr: String;
var
  V: Variant;
begin
  V := Null;
  Result := V;
end;

{ A Variant text assigned to a Double and to an Integer. }
function VarTextToFloat(const S: String): String;
var
  V: Variant;
  X: Double;
begin
  V := S;
  X := V;
  Result := FloatToStr(X);
end;

function VarTextToInt(const S: String): String;
var
  V: Variant;
  X: Integer;
begin
  V := S;
  X := V;
  Result := IntToStr(X);
end;

{$IFDEF FPC}
{ The date routines the server registers, by their nearest platform
  routines: the shifts are DateUtils' Inc*, the bounds of a month, a year and
  a week are taken at midnight of their day. }
function AddYear(const D: TDateTime; N: Integer): TDateTime;
begin
  Result := IncYear(D, N);
end;

function AddMonth(const D: TDateTime; N: Integer): TDateTime;
begin
  Result := IncMonth(D, N);
end;

function AddWeek(const D: TDateTime; N: Integer): TDateTime;
begin
  Result := IncWeek(D, N);
end;

function AddDay(const D: TDateTime; N: Integer): TDateTime;
begin
  Result := IncDay(D, N);
end;

function AddHour(const D: TDateTime; N: Int64): TDateTime;
begin
  Result := IncHour(D, N);
end;

function AddMinute(const D: TDateTime; N: Int64): TDateTime;
begin
  Result := IncMinute(D, N);
end;

function AddSecond(const D: TDateTime; N: Int64): TDateTime;
begin
  Result := IncSecond(D, N);
end;

function BeginYear(D: TDateTime): TDateTime;
begin
  Result := StartOfTheYear(D);
end;

function EndYear(D: TDateTime): TDateTime;
begin
  Result := DateOf(EndOfTheYear(D));
end;

function BeginMonth(D: TDateTime): TDateTime;
begin
  Result := StartOfTheMonth(D);
end;

function EndMonth(D: TDateTime): TDateTime;
begin
  Result := DateOf(EndOfTheMonth(D));
end;

function BeginWeek(D: TDateTime): TDateTime;
begin
  Result := StartOfTheWeek(D);
end;

function EndWeek(D: TDateTime): TDateTime;
begin
  Result := DateOf(EndOfTheWeek(D));
end;

function WeekOf(D: TDateTime): Word;
begin
  Result := WeekOfTheYear(D);
end;
{$ENDIF}

{ One value line of the table: backslash, tab, line ends and other control
  characters escaped, so that every answer is one line. }
function Esc(const S: String): String;
var
  I: Integer;
  Ch: Char;
begin
  Result := '';
  for I := 1 to Length(S) do
  begin
    Ch := S[I];
    if Ch = '\' then
      Result := Result + '\\'
    else if Ord(Ch) < 32 then
      Result := Result + '\x' + IntToHex(Ord(Ch), 2)
    else
      Result := Result + Ch;
  end;
end;

procedure Put(const S: String);
begin
  WriteLn(Esc(S));
end;
