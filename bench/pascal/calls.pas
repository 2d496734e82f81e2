program Calls;
{ Procedure and function calls: recursion and a small helper in a loop. }
var
  I: Integer;
  Total: Int64;

function Fib(N: Integer): Integer;
begin
  if N < 2 then
    Result := N
  else
    Result := Fib(N - 1) + Fib(N - 2);
end;

function Add3(A, B, C: Integer): Integer;
begin
  Result := A + B + C;
end;

begin
  Total := 0;
  for I := 1 to 3000000 do
    Total := Total + Add3(I, 1, 2) mod 5;
  WriteLn(Fib(30), ' ', Total);
end.
