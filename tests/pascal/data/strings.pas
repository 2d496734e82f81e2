program Strings;
{ Byte strings: length, indexing, copy, search, edit, compare, case. }
uses SysUtils;
var
  S, T: String;
  C: Char;
  I, N: Integer;

function Reverse(const S: String): String;
var I: Integer;
begin
  Result := '';
  for I := Length(S) downto 1 do
    Result := Result + S[I];
end;

begin
  S := 'Hello';
  S := S + ', ' + 'World' + '!';
  WriteLn(S, ' (', Length(S), ')');
  WriteLn(Copy(S, 1, 5), '|', Copy(S, 8, 100), '|', Copy(S, 50, 2), '|');
  WriteLn(Pos('World', S), ' ', Pos('xyz', S));
  T := S;
  T[1] := 'J';
  WriteLn(T, ' ', S);
  Delete(T, 2, 4);
  WriteLn(T);
  Insert('ello', T, 2);
  WriteLn(T);
  WriteLn(UpperCase(S), ' ', LowerCase(S));
  WriteLn('[', Trim('  padded  '), ']');
  WriteLn(Reverse('stressed'));
  WriteLn(StringOfChar('*', 5));
  C := 'A';
  C := Chr(Ord(C) + 2);
  WriteLn(C, ' ', Ord(C));
  T := '';
  for I := 0 to 4 do T := T + Chr(Ord('a') + I);
  WriteLn(T);
  WriteLn('abc' < 'abd', ' ', 'abc' = 'abc', ' ', 'b' > 'abc', ' ', 'Z' < 'a');
  WriteLn('Line1'#13#10'Line2' = 'Line1' + #13 + #10 + 'Line2');
  WriteLn(Length('tab'#9'x'), ' ', Ord(#$41));
  N := 0;
  for I := 1 to Length(S) do
    if S[I] in ['a'..'z'] then Inc(N);
  WriteLn('lower letters: ', N);
  WriteLn(IntToStr(-42) + '/' + IntToStr(1234567890123));
  WriteLn(StrToInt('77') + 1, ' ', StrToIntDef('x', -1));
  S := 'it''s';
  WriteLn(S, ' ', Length(S));
  SetLength(S, 2);
  WriteLn(S);
end.
