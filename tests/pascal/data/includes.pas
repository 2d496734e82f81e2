program Includes;
{$I mathlib}
begin
{$IFDEF MATHLIB}
  WriteLn('cube: ', Cube(3));
{$ENDIF}
{$IFNDEF MATHLIB}
  WriteLn('not included');
{$ENDIF}
  WriteLn('platform: ', Platform);
{$UNDEF MATHLIB}
{$IFDEF MATHLIB}
  WriteLn('still defined');
{$ELSE}
  WriteLn('undefined');
{$ENDIF}
end.
