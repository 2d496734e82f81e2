program SystemNumbers;
{ Conversions, dates, rounding, Variants and raised errors of the system unit,
  under the server's format settings (decimal comma, dates dd.mm.yyyy). }
var
  D: TDateTime;
  Y, M, Dd, H, N, S, Ms: Word;
  V: Variant;
  I: Integer;
  X: Double;
  Txt: String;

function TypeOf(const V: Variant): String;
begin
  case VarType(V) of
    varEmpty: Result := 'empty';
    varNull: Result := 'null';
    varInteger, varInt64: Result := 'integer';
    varDouble: Result := 'double';
    varString: Result := 'string';
    varBoolean: Result := 'boolean';
    varDate: Result := 'date';
  else
    Result := 'other';
  end;
end;

procedure TryConvert(const T: String);
begin
  try
    WriteLn(T, ' -> ', StrToInt(T));
  except
    on E: EConvertError do WriteLn(E.ClassName, ': ', E.Message);
  end;
end;

function CheckedQuantity(Q: Integer): Integer;
begin
  if Q < 0 then
    RaiseException(erCustomError, 'Quantity must not be negative: ' + IntToStr(Q));
  Result := Q;
end;

begin
  WriteLn(FloatToStr(1234.5), ' ', FormatFloat('#,##0.00', 1234.5), ' ', FormatFloat('0.###', 2.5));
  X := StrToFloat('3,25');
  WriteLn(X:0:2, ' ', StrToFloatDef('3.25', -1):0:0, ' ', Round(X), ' ', Trunc(-X), ' ', Frac(X):0:2);
  WriteLn(Round(0.5), Round(1.5), Round(2.5), Round(-2.5), ' ', Min(3, 4) + Max(2, 1), ' ', Power(2, 8):0:0);
  TryConvert('42');
  TryConvert('4x2');
  TryConvert('99999999999');
  WriteLn(StrToIntDef('', -1), ' ', StrToInt64('12345678901') div 10, ' ', BoolToStr(2 > 1, True));

  D := EncodeDate(2024, 2, 28) + EncodeTime(22, 15, 30, 250);
  WriteLn(DateToStr(D), ' ', TimeToStr(D), ' ', DateTimeToStr(D));
  WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', D), ' ', DayOfWeek(D));
  D := IncMonth(D, 12) + 1;
  DecodeDate(D, Y, M, Dd);
  DecodeTime(D, H, N, S, Ms);
  WriteLn(Y, '/', M, '/', Dd, ' ', H, ':', N, ':', S, '.', Ms);
  WriteLn(DateToStr(StrToDate('01.03.2024') - 1), ' ', FormatDateTime('dd mmm yyyy', StrToDateTime('31.12.1999 23:59')));
  try
    D := StrToDate('2024-03-01');
  except
    on E: Exception do WriteLn(E.Message);
  end;

  V := Null;
  Write(TypeOf(V), ' ', VarIsNull(V), ' [', VarToStr(V), '] ');
  V := Unassigned;
  Write(TypeOf(V), ' ', VarIsEmpty(V), ' ');
  V := 7;
  Write(TypeOf(V), ' ');
  V := V * 1.5;
  Write(TypeOf(V), ' ', VarToStr(V), ' ');
  V := 'text';
  Write(TypeOf(V), ' ');
  V := EncodeDate(2000, 1, 2);
  WriteLn(TypeOf(V), ' ', VarToStr(V));

  I := 0;
  try
    I := CheckedQuantity(5) + CheckedQuantity(-2);
  except
    on E: Exception do
      WriteLn('caught: ', E.Message, ' (', ExceptionType = erCustomError, ') ', I);
  end;
  try
    I := 10 div I;
  except
    WriteLn(ExceptionToString(ExceptionType, ExceptionParam));
  end;
  Txt := Format('%s=%d', [IntToStr(I), I]);
  WriteLn(Txt);
  CheckedQuantity(-1);
  WriteLn('not reached');
end.
