program Variants;
{ The Variant type: Null and Unassigned, arithmetic, comparisons, conversions. }
var
  V, W: Variant;
  I: Integer;
  D: Double;
  S: String;
  Items: array of Variant;

function Kind(const X: Variant): String;
begin
  if VarIsNull(X) then Result := 'null'
  else if VarIsEmpty(X) then Result := 'empty'
  else Result := 'value ' + String(X);
end;

function SumAll(const Values: array of const): Variant;
var I: Integer;
begin
  Result := 0;
  for I := 0 to High(Values) do Result := Result + Values[I];
end;

begin
  WriteLn(Kind(V), ' ', Kind(Null), ' ', Kind(5));
  V := 10;
  W := 32;
  WriteLn(V + W, ' ', V * W, ' ', W - V, ' ', W div V, ' ', W mod V);
  V := 'abc';
  W := 'def';
  WriteLn(V + W, ' ', V < W, ' ', V = 'abc');
  V := '12';
  I := V;
  WriteLn(I + 1);
  V := 2.5;
  D := V * 2;
  WriteLn(D:0:1);
  V := True;
  WriteLn(V and False, ' ', not V);
  V := Null;
  WriteLn(VarIsNull(V + 1), ' ', V = Null, ' ', V = 1);
  V := Unassigned;
  WriteLn(VarIsEmpty(V), ' ', V = '');
  S := 'x' + String(Variant(3));
  WriteLn(S);
  SetLength(Items, 3);
  Items[0] := 1;
  Items[1] := 'two';
  Items[2] := 3.5;
  WriteLn(Items[1], ' ', Length(Items));
  D := SumAll([1, 2, 3.5, '4']);
  WriteLn(D:0:1);
  try
    I := Variant('not a number');
  except
    on E: Exception do WriteLn('convert failed: ', E.ClassName);
  end;
end.
