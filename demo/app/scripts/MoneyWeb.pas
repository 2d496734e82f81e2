// The server's implementation of the demo's extension functions.

{@function
name=DISCOUNT
@}

// A customer without a credit limit (a new one) gets no discount.
function CreditDiscount(Limit: Variant): Double;
begin
  if VarIsNull(Limit) then
    Result := 0
  else
    Result := Round(Limit * 5) / 100;
end;

begin
end.
