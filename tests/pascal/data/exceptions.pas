program Exceptions;
{ try/except with on clauses, try/finally, raise and re-raise. }
uses SysUtils;
var
  Log: String;
  N: Integer;

procedure Fail(const Msg: String);
begin
  raise EConvertError.Create(Msg);
end;

function Guarded(Code: Integer): String;
begin
  Result := 'none';
  try
    case Code of
      1: Fail('bad number');
      2: raise Exception.Create('plain');
      3: N := 10 div (Code - 3);
    end;
    Result := 'ok';
  except
    on E: EConvertError do Result := 'convert: ' + E.Message;
    on E: EDivByZero do Result := 'div: ' + E.ClassName;
    on E: Exception do Result := 'other: ' + E.Message;
  end;
end;

procedure Cleanup;
begin
  try
    Log := Log + 'body ';
    Exit;
  finally
    Log := Log + 'finally ';
  end;
  Log := Log + 'never ';
end;

procedure Rethrow;
begin
  try
    raise Exception.Create('inner');
  except
    on E: Exception do
    begin
      Log := Log + 'handled(' + E.Message + ') ';
      raise;
    end;
  end;
end;

begin
  WriteLn(Guarded(0));
  WriteLn(Guarded(1));
  WriteLn(Guarded(2));
  WriteLn(Guarded(3));
  Log := '';
  Cleanup;
  WriteLn(Log);
  Log := '';
  try
    Rethrow;
  except
    on E: Exception do Log := Log + 'outer(' + E.Message + ')';
  end;
  WriteLn(Log);
  Log := '';
  try
    try
      StrToInt('12x');
    finally
      Log := Log + 'cleanup ';
    end;
  except
    Log := Log + 'caught';
  end;
  WriteLn(Log);
  try
    N := StrToInt('abc');
  except
    on E: EConvertError do WriteLn('convert error: ', E.ClassName);
  end;
  N := 0;
  while N < 5 do
  begin
    try
      Inc(N);
      if N = 3 then Break;
    finally
      Write('f', N, ' ');
    end;
  end;
  WriteLn;
  try
    raise EConvertError.CreateFmt('bad %s: %d', ['qty', 7]);
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
end.
