program Strings;
{ String building: appending, indexing and searching. }
uses SysUtils;
var
  S, Part: String;
  I, Count: Integer;
begin
  S := '';
  for I := 1 to 2000000 do
    S := S + Chr(Ord('a') + I mod 26);
  Count := 0;
  for I := 1 to Length(S) do
    if S[I] = 'e' then Inc(Count);
  Part := '';
  for I := 1 to 200000 do
    Part := Copy(S, I, 5) + IntToStr(I mod 10);
  WriteLn(Length(S), ' ', Count, ' ', Part);
end.
