program Control;
{ Loops, early exits, nested routines and forward declarations. }
var
  I, J, Total: Integer;

function IsEven(N: Integer): Boolean; forward;

function IsOdd(N: Integer): Boolean;
begin
  if N = 0 then Result := False else Result := IsEven(N - 1);
end;

function IsEven(N: Integer): Boolean;
begin
  if N = 0 then Result := True else Result := IsOdd(N - 1);
end;

function FirstOver(Limit: Integer): Integer;
var K: Integer;
begin
  Result := -1;
  for K := 1 to 100 do
    if K * K > Limit then
    begin
      Result := K;
      Exit;
    end;
end;

procedure Outer(Base: Integer);
var Acc: Integer;
  procedure AddTwice(N: Integer);
    procedure AddOnce;
    begin
      Acc := Acc + N + Base;
    end;
  begin
    AddOnce;
    AddOnce;
  end;
begin
  Acc := 0;
  AddTwice(1);
  AddTwice(2);
  WriteLn('Outer acc: ', Acc);
end;

function Ack(M, N: Integer): Integer;
begin
  if M = 0 then Ack := N + 1
  else if N = 0 then Ack := Ack(M - 1, 1)
  else Ack := Ack(M - 1, Ack(M, N - 1));
end;

begin
  Total := 0;
  for I := 10 downto 1 do
  begin
    if I mod 3 = 0 then Continue;
    if I = 2 then Break;
    Total := Total + I;
  end;
  WriteLn('Total: ', Total);
  I := 0;
  while True do
  begin
    Inc(I);
    if I >= 5 then Break;
  end;
  WriteLn('While: ', I);
  J := 100;
  repeat
    J := J div 2;
  until J < 10;
  WriteLn('Repeat: ', J);
  WriteLn('IsEven(10): ', IsEven(10), ' IsOdd(7): ', IsOdd(7));
  WriteLn('FirstOver(50): ', FirstOver(50));
  Outer(10);
  WriteLn('Ack(2, 3): ', Ack(2, 3));
  for I := 1 to 3 do
    for J := 1 to 3 do
      if I = J then Write(I * J, ' ');
  WriteLn;
  I := 5;
  case I of
    1..3: WriteLn('low');
    4, 5: WriteLn('mid');
  else
    WriteLn('high');
  end;
  case I * 10 of
    1..3: WriteLn('low');
  else
    WriteLn('else ', I * 10);
  end;
end.
