program StrCase;
{ case over strings, with ranges and an else branch. }
function Describe(const S: String): String;
begin
  case S of
    'apple', 'pear': Result := 'fruit';
    'carrot': Result := 'vegetable';
    'a'..'c': Result := 'early';
  else
    Result := 'unknown';
  end;
end;

begin
  WriteLn(Describe('pear'), ' ', Describe('carrot'), ' ', Describe('b'), ' ', Describe('rock'));
end.
