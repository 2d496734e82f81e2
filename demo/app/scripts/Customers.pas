// The customers form: a new customer starts active.

procedure CustomerInserted(Sender: TObject);
begin
  Self.Fields['Active'] := 1;
end;

procedure FORM_CREATE;
begin
  Self.OnAfterInsert := @CustomerInserted;
end;

begin
end.
