// The server's implementation of the demo's extension functions.

{@function
name=DISCOUNT
@}

function CreditDiscount(Limit: Double): Double;
begin
  Result := Round(Limit * 5) / 100;
end;

begin
end.
