program Routines;
{ Parameter modes, default parameters, procedural values, typed constants. }
uses SysUtils;
type
  TIntFunc = function(X: Integer): Integer;
  TNotify = procedure(const Msg: String);

const
  Factor = 3;
  Greeting = 'hi';
  Primes: array[0..4] of Integer = (2, 3, 5, 7, 11);
  Origin: record X, Y: Integer; end = (X: 5; Y: -5);

var
  F: TIntFunc;
  N: TNotify;
  A, B: Integer;
  S: String;

function Twice(X: Integer): Integer;
begin
  Twice := X * 2;
end;

function Square(X: Integer): Integer;
begin
  Result := X * X;
end;

function Apply(Fn: TIntFunc; V: Integer): Integer;
begin
  Result := Fn(V);
end;

procedure Say(const Msg: String);
begin
  WriteLn('say: ', Msg);
end;

procedure Divide(A, B: Integer; out Q, R: Integer);
begin
  Q := A div B;
  R := A mod B;
end;

function Join(const A: String; const B: String = 'default'; Sep: Char = '-'): String;
begin
  Result := A + Sep + B;
end;

function Counter: Integer;
const Calls: Integer = 0;
begin
  Inc(Calls);
  Result := Calls;
end;

procedure Modify(X: Integer; var Y: Integer; const Z: Integer);
begin
  X := X + 100;
  Y := Y + Z;
end;

begin
  F := Twice;
  WriteLn(F(21), ' ', Apply(Square, 7), ' ', Apply(@Twice, Factor));
  F := @Square;
  WriteLn(F(Factor));
  N := Say;
  N(Greeting);
  if Assigned(F) then WriteLn('assigned');
  F := nil;
  WriteLn(Assigned(F));
  Divide(17, 5, A, B);
  WriteLn(A, ' ', B);
  WriteLn(Join('a'), ' ', Join('a', 'b'), ' ', Join('a', 'b', '+'));
  Counter;
  Counter;
  WriteLn('calls: ', Counter);
  A := 1;
  B := 2;
  Modify(A, B, 40);
  WriteLn(A, ' ', B);
  WriteLn(Primes[4] + Primes[0], ' ', Origin.X, ' ', Origin.Y);
  S := '';
  for A := Low(Primes) to High(Primes) do S := S + IntToStr(Primes[A]) + ';';
  WriteLn(S);
end.
