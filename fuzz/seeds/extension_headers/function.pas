// The demo's extension module: what expressions may call. The server never
// runs this text; MoneyWeb binds the function to its own code.

{@module
author=Kexora demo
version=1.0
description=Money helpers for the customer page.
@}

{@function
origname=CreditDiscount
name=DISCOUNT
args=n
result=n
group=Money
description=The discount a customer gets on the given credit limit: 5 %.
@}
