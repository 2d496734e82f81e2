-- table with columns of every form and two table constraints
create table customers (
  id integer not null primary key,
  name d_name not null,
  code varchar(10) character set utf8 not null constraint uq_customers_code unique constraint ck_customers_code check (code <> ''),
  amount d_amount,
  note blob sub_type text,
  created timestamp default 'NOW',
  twice computed by (amount * 2),
  thrice computed (amount * 3),
  "Mixed Column" "Mixed Domain",
  sizes integer [3],
  tags varchar(10) [2] character set utf8,
  constraint uq_customers_name unique (name),
  constraint ck_customers check (amount < 1000000)
);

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

-- drop role
drop role spare_role;
