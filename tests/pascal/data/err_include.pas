program ErrInclude;
var X: Integer;
{$I broken}
begin
  Broken;
end.
