-- grant one privilege to a user
grant select on customers to clerk;

-- grant several privileges with columns to users and public with grant option
grant select, insert, update (name, code), delete, references (id) on customers to user anna, public with grant option;

-- grant all to procedures, triggers and views
grant all on orders to procedure p_count_orders, trigger tr_orders_bi, view v_big_orders;

-- grant all privileges to a group
grant all privileges on orders to group staff;

-- grant to a quoted user
grant select on orders to "Mixed User";

-- grant execute to every grantee kind
grant execute on procedure p_count_orders to anna, procedure p_every_statement, trigger tr_orders_aud, view v_big_orders, public;

-- grant execute with grant option
grant execute on procedure p_nested to user anna with grant option;

-- grant roles
grant clerk to anna, public with admin option;

-- revoke the grant option
revoke grant option for select on customers from anna;

-- revoke a column privilege from public
revoke update (name) on customers from public;

-- revoke all from a group
revoke all on orders from group staff;

-- revoke execute
revoke execute on procedure p_count_orders from anna, public;

-- revoke a role
revoke clerk from anna;
