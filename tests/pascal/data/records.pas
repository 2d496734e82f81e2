program Records;
{ Records, static arrays (one and two dimensions), dynamic and open arrays. }
type
  TPoint = record
    X, Y: Integer;
  end;
  TRect = record
    TopLeft, BottomRight: TPoint;
    Name: String;
  end;
  TGrid = array[1..3, 1..3] of Integer;
  TIntArray = array of Integer;

var
  P, Q: TPoint;
  R: TRect;
  G: TGrid;
  A, B: TIntArray;
  I, J: Integer;
  Pts: array of TPoint;
  Names: array[0..2] of String;

function Sum(const Values: array of Integer): Integer;
var I: Integer;
begin
  Result := 0;
  for I := Low(Values) to High(Values) do
    Result := Result + Values[I];
end;

procedure Fill(var Values: array of Integer; V: Integer);
var I: Integer;
begin
  for I := 0 to High(Values) do Values[I] := V + I;
end;

procedure Move(var P: TPoint; DX, DY: Integer);
begin
  P.X := P.X + DX;
  P.Y := P.Y + DY;
end;

function MakePoint(X, Y: Integer): TPoint;
begin
  Result.X := X;
  Result.Y := Y;
end;

begin
  P.X := 1;
  P.Y := 2;
  Q := P;
  Q.X := 10;
  WriteLn(P.X, ' ', Q.X);
  Move(P, 5, 5);
  WriteLn(P.X, ',', P.Y);
  R.TopLeft := MakePoint(0, 0);
  R.BottomRight := MakePoint(4, 3);
  R.Name := 'box';
  WriteLn(R.Name, ' ', R.BottomRight.X - R.TopLeft.X, 'x', R.BottomRight.Y - R.TopLeft.Y);
  for I := 1 to 3 do
    for J := 1 to 3 do
      G[I, J] := I * 10 + J;
  WriteLn(G[2, 3], ' ', G[3][1]);
  SetLength(A, 4);
  Fill(A, 100);
  WriteLn(A[0], ' ', A[3], ' ', Length(A), ' ', High(A));
  B := A;
  B[0] := -1;
  WriteLn('shared: ', A[0]);
  B := Copy(A, 1, 2);
  B[0] := 7;
  WriteLn('copied: ', A[1], ' ', B[0], ' ', Length(B));
  WriteLn(Sum(A), ' ', Sum([1, 2, 3, 4]), ' ', Sum([]));
  SetLength(Pts, 3);
  for I := 0 to 2 do
    Pts[I] := MakePoint(I, I * I);
  Move(Pts[2], 1, 1);
  WriteLn(Pts[2].X, ' ', Pts[2].Y);
  Names[0] := 'zero';
  Names[1] := 'one';
  Names[2] := Names[0] + Names[1];
  WriteLn(Names[2], ' ', Length(Names), ' ', Low(Names), ' ', High(Names));
  SetLength(A, 0);
  WriteLn(Length(A));
  WriteLn(SizeOf(TPoint), ' ', SizeOf(Integer), ' ', SizeOf(Int64), ' ', SizeOf(Byte));
end.
