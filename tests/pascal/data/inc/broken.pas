{ An included module with a type error on line 3. }
procedure Broken;
begin X := 'a' + 1; end;
