// The database module of the demo: runs when a user logs in and out.

procedure DATABASE_OPEN;
begin
end;

procedure DATABASE_CLOSE;
begin
end;

begin
end.
