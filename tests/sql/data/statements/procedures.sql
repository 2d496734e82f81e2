-- selectable procedure with a singleton select into variables
create procedure p_count_orders (min_qty integer)
returns (n integer)
as
begin
  select count(*) from orders where qty >= :min_qty into :n;
  suspend;
end;

-- procedure without parameters
create procedure p_nothing
as
begin
  exit;
end;

-- procedure with an empty body
create procedure p_empty (a integer)
as
begin
end;

-- procedure with every statement of the body language
create procedure p_every_statement (a integer, c integer not null, b varchar(10) character set utf8 default 'b')
returns (r1 integer, r2 varchar(40))
as
declare variable i integer;
declare variable s varchar(20) default 'x';
declare variable t integer not null;
begin
  i = 0;
  t = c;
  while (i < a) do
  begin
    i = i + 1;
    if (i = 2) then
      r1 = i;
    else if (i = 3) then
    begin
      r1 = i * 10;
    end
    else
      r1 = -i;
    if (i > 100) then
      exit;
    r2 = b || i;
    suspend;
  end
  for select id, qty from orders where qty > 0 order by id into :r1, t do
  begin
    r2 = 'order ' || r1;
    suspend;
  end
  for select id from orders into :i do
    r1 = i;
  begin
    exception out_of_stock;
    when exception out_of_stock do
      r1 = -1;
  end
  begin
    i = 1 / 0;
    when sqlcode -802, sqlcode -803 do
      r1 = -2;
    when any do
      r1 = -3;
  end
  begin
    begin
      r2 = s;
    end
  end
  execute procedure p_count_orders 1 returning_values :i;
  execute procedure p_count_orders (2) returning_values (:i);
  execute procedure p_nothing;
  insert into log_table (msg) values ('done ' || :i);
  update log_table set msg = 'changed' where msg = 'done';
  delete from log_table where msg = 'nothing';
  post_event 'orders_changed';
  post_event r2;
  suspend;
end;

-- procedure with nested conditions ending in blocks
create procedure p_nested (a integer)
returns (r integer)
as
begin
  if (a > 0) then
    if (a > 10) then
    begin
      r = 2;
    end
    else
    begin
      r = 1;
    end
  else
    while (a < 0) do
    begin
      a = a + 1;
      r = a;
    end
  suspend;
end;

-- procedure with a string of two lines
create procedure p_two_lines
returns (s varchar(40))
as
begin
  if (1 = 1) then
    s = 'first line
second line';
  suspend;
end;

-- alter procedure
alter procedure p_empty (x integer)
returns (y integer)
as
begin
  y = x;
  suspend;
end;

-- trigger setting a new value from a generator
create trigger tr_orders_bi for orders
active before insert position 0
as
begin
  if (new.id is null) then
    new.id = gen_id(gen_orders, 1);
end;

-- inactive trigger on two operations with a local variable
create trigger tr_orders_aud for orders
inactive after update or delete position 5
as
declare variable n integer;
begin
  n = old.qty;
  insert into log_table (msg) values ('changed ' || old.id || ' ' || :n);
end;

-- trigger on every operation with an empty body
create trigger tr_customers for customers before insert or update or delete as begin end;

-- trigger without state and position
create trigger tr_log for log_table after insert as begin post_event 'logged'; end;

-- alter trigger
alter trigger tr_orders_aud active after update position 3 as begin insert into log_table (msg) values ('updated ' || new.id); end;

-- trigger to drop
create trigger tr_spare for log_table before delete as begin exit; end;

-- drop trigger
drop trigger tr_spare;

-- procedure to drop
create procedure p_spare as begin exit; end;

-- drop procedure
drop procedure p_spare;
