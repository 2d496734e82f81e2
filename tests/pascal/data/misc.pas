program Misc;
{ Mixed checks: two-dimensional dynamic arrays, typecasts, open array constructors, precedence. }
type
  TColor = (cRed, cGreen, cBlue);
  TMatrix = array of array of Integer;
  TStrs = array of String;
var
  M: TMatrix;
  I, J: Integer;
  C: Char;
  Col: TColor;
  L: TStrs;
  S: String;
  B: Boolean;

function MakeList(N: Integer): TStrs;
var I: Integer;
begin
  SetLength(Result, N);
  for I := 0 to N - 1 do Result[I] := Chr(Ord('A') + I);
end;

function JoinAll(const Parts: array of String): String;
var I: Integer;
begin
  Result := '';
  for I := 0 to High(Parts) do
  begin
    if I > 0 then Result := Result + ',';
    Result := Result + Parts[I];
  end;
end;

procedure Bump(out X: Integer);
begin
  X := 7;
end;

begin
  SetLength(M, 3, 4);
  for I := 0 to 2 do
    for J := 0 to 3 do
      M[I][J] := I * J;
  WriteLn(M[2, 3], ' ', Length(M), ' ', Length(M[0]));
  C := 'x';
  S := C + C + 'y';
  WriteLn(S);
  Col := TColor(2);
  WriteLn(Ord(Col), ' ', Integer('A'), ' ', Char(66), ' ', Boolean(0), ' ', Ord(cGreen));
  L := MakeList(4);
  WriteLn(JoinAll(L), ' ', JoinAll(['p', 'q']), ' ', Low(L), ' ', High(L));
  case C of
    'a'..'m': WriteLn('first half');
    'n'..'z': WriteLn('second half');
  end;
  Bump(I);
  WriteLn(I);
  B := (I > 5) and not (I > 10) or False;
  WriteLn(B, ' ', 2 + 3 * 4 - 6 div 2, ' ', (2 + 3) * 4, ' ', -2 * -3);
  S := 'abc';
  WriteLn(S[1] = 'a', ' ', S[2] < S[3], ' ', Copy(S, 2, 1) = 'b');
  I := 0;
  repeat
    Inc(I, 3);
    if I > 10 then Break;
  until False;
  WriteLn(I);
  WriteLn(Succ('a'), Pred(10), ' ', Ord(High(TColor)));
end.
