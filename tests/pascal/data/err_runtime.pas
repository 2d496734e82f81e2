program ErrRuntime;
var A: array of Integer;

procedure Store(I: Integer);
begin
  A[I] := I;
end;

begin
  SetLength(A, 3);
  Store(2);
  WriteLn('stored');
  Store(5);
  WriteLn('never');
end.
