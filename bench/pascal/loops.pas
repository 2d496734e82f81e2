program Loops;
{ Nested counting loops with integer arithmetic. }
var
  I, J: Integer;
  Sum: Int64;
begin
  Sum := 0;
  for I := 1 to 3000 do
    for J := 1 to 10000 do
      Sum := Sum + (I xor J) mod 7;
  WriteLn(Sum);
end.
