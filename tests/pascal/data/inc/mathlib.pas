{ A library module for the include tests. }
{$DEFINE MATHLIB}
function Cube(X: Integer): Integer;
begin
  Result := X * X * X;
end;
{$IFDEF LINUX}
const Platform = 'linux';
{$ELSE}
const Platform = 'other';
{$ENDIF}
