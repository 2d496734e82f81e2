program Arith;
{ Floating-point arithmetic: a Leibniz series and a little Newton iteration. }
var
  I: Integer;
  Pi4, Sign, X: Double;
begin
  Pi4 := 0;
  Sign := 1;
  for I := 0 to 20000000 do
  begin
    Pi4 := Pi4 + Sign / (2 * I + 1);
    Sign := -Sign;
  end;
  X := 1;
  for I := 1 to 2000000 do
    X := X - (X * X - 2) / (2 * X) + 1e-9 * (I mod 3);
  WriteLn(Pi4 * 4:0:6, ' ', X:0:6);
end.
