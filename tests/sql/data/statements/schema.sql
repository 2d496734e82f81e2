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

-- external function returning a string it frees
declare external function f_substr cstring(255), smallint, smallint returns cstring(255) free_it entry_point 'IB_UDF_substr' module_name 'ib_udf';

-- external function returning by value
declare external function f_abs double precision returns double precision by value entry_point 'IB_UDF_abs' module_name 'ib_udf';

-- external function without arguments
declare external function f_none returns integer by value entry_point 'none' module_name 'none';
