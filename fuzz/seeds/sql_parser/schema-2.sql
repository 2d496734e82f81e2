-- table with column and table foreign keys
create table orders (
  id integer not null,
  customer_id integer references customers (id) on delete cascade on update set null,
  partner_id integer default 0 references customers on delete set default,
  qty d_qty default 1 not null,
  price numeric(15, 2),
  constraint pk_orders primary key (id),
  constraint fk_orders_customer foreign key (customer_id) references customers (id) on update cascade on delete no action
);

-- table without constraints
create table log_table (id integer, msg varchar(100));

-- table with an unnamed table primary key and foreign key
create table order_lines (order_id integer not null, line integer not null, primary key (order_id, line), foreign key (order_id) references orders);

-- index
create index ix_orders_price on orders (price);

-- unique index
create unique index ix_customers_created on customers (created, id);

-- descending index
create descending index ix_orders_qty on orders (qty, price);

-- ascending index
create ascending index ix_log on log_table (msg);

-- unique descending index
create unique descending index ix_log_id on log_table (id);

-- alter index inactive
alter index ix_orders_price inactive;

-- alter index active
alter index ix_orders_price active;

-- view
create view v_big_orders as select id, qty from orders where qty > 10;

-- view with columns
create view v_customer_totals (customer_id, total) as select customer_id, sum(price * qty) from orders group by customer_id;

-- view with check option
create view v_small_orders as select id, qty from orders where qty < 100 with check option;

-- alter table adding a column and a named check
alter table orders add note varchar(100), add constraint ck_orders_qty check (qty >= 0);

-- alter table changing a column's type, name and position
alter table orders alter column note type varchar(200), alter note to remark, alter column remark position 2;

-- alter table adding an unnamed unique constraint
alter table log_table add unique (msg, id);

-- alter table dropping a constraint and a column
alter table orders drop constraint ck_orders_qty, drop remark;

-- alter table adding a column with a default and not null
alter table customers add extra integer default 0 not null;

-- alter table adding a named foreign key
alter table order_lines add constraint fk_lines_orders foreign key (order_id) references orders (id) on delete cascade;

-- table to give a key
create table keyless (id integer not null);

-- alter table adding an unnamed primary key
alter table keyless add primary key (id);

-- external function returning a string it frees
declare external function f_substr cstring(255), smallint, smallint returns cstring(255) free_it entry_point 'IB_UDF_substr' module_name 'ib_udf';

-- external function returning by value
declare external function f_abs double precision returns double precision by value entry_point 'IB_UDF_abs' module_name 'ib_udf';

-- external function without arguments
declare external function f_none returns integer by value entry_point 'none' module_name 'none';

-- drop external function
drop external function f_none;

-- drop view
drop view v_small_orders;

-- drop index
drop index ix_log;

-- drop table
drop table keyless;

-- drop domain
drop domain d_varying;

-- drop generator
drop generator gen_spare;

-- exception to drop
create exception e_spare 'spare';

-- drop exception
drop exception e_spare;

-- role to drop
create role spare_role;

