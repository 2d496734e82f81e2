// The customers form: a new customer starts active.

procedure FORM_CREATE;
begin
end;

begin
end.
