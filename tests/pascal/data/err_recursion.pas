program ErrRecursion;
{ Unbounded recursion is a script error that scripts can catch. }
var Depth: Integer;

procedure Dive;
begin
  Inc(Depth);
  Dive;
end;

begin
  try
    Dive;
  except
    on E: EStackOverflow do WriteLn('caught: ', E.Message, ' deep: ', Depth > 100);
  end;
  Depth := 0;
  Dive;
end.
