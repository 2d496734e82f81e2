program ErrCompile;
var S: String;
begin
  S := 'a';
  S := S + Undeclared;
end.
