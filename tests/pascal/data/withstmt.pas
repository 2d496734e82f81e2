program WithStmt;
{ The with statement over records and nested records. }
type
  TInner = record
    A, B: Integer;
  end;
  TOuter = record
    Name: String;
    Inner: TInner;
    Count: Integer;
  end;
var
  O: TOuter;
  List: array of TOuter;
  Count: Integer;
begin
  Count := 99;
  with O do
  begin
    Name := 'outer';
    Count := 1;
    with Inner do
    begin
      A := 10;
      B := A * 2;
    end;
  end;
  WriteLn(O.Name, ' ', O.Count, ' ', O.Inner.A, ' ', O.Inner.B, ' ', Count);
  SetLength(List, 2);
  with List[1], Inner do
  begin
    Name := 'second';
    A := 7;
  end;
  WriteLn(List[1].Name, ' ', List[1].Inner.A, ' ', List[0].Name = '');
end.
