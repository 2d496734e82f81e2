program SystemStrings;
{ Text routines of the system unit as scripts use them: splitting, building
  SQL text, replacing, padding, case mapping of UTF-8 text. }
var
  Parts: array of String;
  S, Rest, Sql, Name: String;
  I, P, Count: Integer;

procedure AddPart(var N: Integer; const Part: String);
begin
  SetLength(Parts, N + 1);
  Parts[N] := Part;
  Inc(N);
end;

function Join(const Sep: String): String;
var I: Integer;
begin
  Result := '';
  for I := Low(Parts) to High(Parts) do
  begin
    if I > 0 then Result := Result + Sep;
    Result := Result + Parts[I];
  end;
end;

begin
  Rest := 'alpha;beta;;gamma';
  Count := 0;
  repeat
    P := Pos(';', Rest);
    if P = 0 then
    begin
      AddPart(Count, Rest);
      Rest := '';
    end
    else
    begin
      AddPart(Count, Copy(Rest, 1, P - 1));
      Delete(Rest, 1, P);
    end;
  until Rest = '';
  WriteLn(Count, ' parts: ', Join(' | '));

  Name := 'O''Brien';
  Sql := 'select * from t1 where name = ' + QuotedStr(Name);
  WriteLn(Sql);
  Sql := StringReplace(Sql, 'select *', 'select id', []);
  WriteLn(StringReplace(Sql, ' ', '_', [rfReplaceAll]));

  S := 'Price: 10';
  Insert('1', S, Length(S) + 1);
  WriteLn(S, ' ', LastDelimiter(' ', S), ' ', Copy(S, LastDelimiter(' ', S) + 1, MaxInt));

  for I := 1 to 3 do
    WriteLn(PadL(IntToStr(I * 7), 4), '|', PadR(IntToStr(I), 3), '|', PadZ(IntToHex(I * 100, 1), 4));

  S := 'Grüße aus Köln';
  WriteLn(UpperCase(S), ' / ', AnsiUpperCase(S), ' / ', AnsiLowerCase('ÄRGER'));
  WriteLn(Length(S), ' ', Pos('Köln', S), ' ', CompareText('köln', 'KöLN'), ' ',
    AnsiCompareText('KÖLN', 'köln'));
  WriteLn(StringReplace(S, 'KÖLN', 'Bonn', [rfIgnoreCase]));

  S := '  padded text  ';
  WriteLn('[', Trim(S), '][', TrimLeft(S), '][', TrimRight(S), ']');
  WriteLn(SameText('Hello', 'HELLO'), ' ', CompareStr('abc', 'abd') < 0, ' ', StringOfChar('=', 5));
  S := 'abc';
  StrSet('X', 2, S);
  WriteLn(S, ' ', StrGet(S, 3), ' ', UpCase('z'), ' ', DupeString('-+', 3));
  WriteLn(Format('%d items, %.1f%% done, id %x', [Count, 62.5, 255]));
  WriteLn(Format('%s and %s', ['abc', 'de']));
end.
