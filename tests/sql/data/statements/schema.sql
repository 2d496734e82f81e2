-- create generator
create generator gen_orders;

-- set generator
set generator gen_orders to 100;

-- generator to drop
create generator gen_spare;

-- set generator to a negative value
set generator gen_spare to -5;

-- create role
create role clerk;

-- create exception
create exception out_of_stock 'Not enough items in stock';

-- alter exception with a quote in its message
alter exception out_of_stock 'The item''s stock is too low';

-- domain with default, not null and check
create domain d_amount as numeric(15, 2) default 0 not null check (value >= 0);

-- domain with character set, string default and collation
create domain d_name varchar(40) character set utf8 default 'none' collate unicode_ci;

-- domain of a text blob with a segment size
create domain d_memo blob sub_type text segment size 80;

-- domain of a blob in parentheses
create domain d_data blob(1024, 0);

-- domain with a between check
create domain d_qty integer check (value between 0 and 1000);

-- domain with check before not null
create domain d_code char(3) check (value > '') not null;

-- domain defaulting to the user
create domain d_user varchar(31) default user;

-- domain of a smallint
create domain d_small smallint;

-- domain of a double precision with a float default
create domain d_double double precision default 1.5;

-- domain of a float
create domain d_float float;

-- domain of a date
create domain d_date date;

-- domain of a time
create domain d_time time;

-- domain of a timestamp defaulting to null
create domain d_stamp timestamp default null;

-- domain of a decimal without scale
create domain d_decimal decimal(9);

-- domain of a national char
create domain d_nchar nchar(10);

-- domain of a national character varying
create domain d_nvarchar national character varying(20);

-- domain of a national char written in two words
create domain d_national national char(5);

-- domain of a char varying
create domain d_varying char varying(10);

-- domain of a character
create domain d_character character(2);

-- domain of an array
create domain d_array integer [5];

-- domain with a quoted name
create domain "Mixed Domain" integer;

-- alter domain set default
alter domain d_qty set default 1;

-- alter domain drop default
alter domain d_qty drop default;

-- alter domain drop constraint
alter domain d_qty drop constraint;

-- alter domain add check
alter domain d_qty add constraint check (value < 500);

-- alter domain drop constraint of a domain that has not null
alter domain d_code drop constraint;

-- alter domain add check without constraint
alter domain d_code add check (value <> 'XXX');

-- alter domain type
alter domain d_small type integer;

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

-- drop role
drop role spare_role;
