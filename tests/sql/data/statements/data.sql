-- insert with a column list
insert into items (code, name, price) values ('A01', 'Apple', 1.50);

-- insert without a column list
insert into items values ('B02', 'Banana', 2.25, 'fruit');

-- insert of expressions and a null
insert into items (code, name, price, kind) values ('C' || '03', upper('cherry'), 3 * 1.25, null);

-- insert from a select
insert into items (code, name, price) select 'X' || code, name, price * 2 from items where price > 1;

-- insert into a quoted table and column
insert into "Mixed Case" ("Value", plain) values (7, 'seven');

-- insert into a table with a generator default
insert into stock (id, code, qty) values (gen_id(gen_stock, 1), 'A01', 5);

-- update of several columns with a condition
update items set price = price * 2, name = name || '!' where code starting with 'A' or kind is null;

-- update of a qualified column without a condition
update items set items.price = 0;

-- update from a sub-select
update items set price = (select max(qty) from stock where stock.code = items.code) where code in (select code from stock);

-- update with a between and a not
update stock set qty = qty - 1 where not qty between 0 and 2;

-- delete with a condition
delete from items where price > 2;

-- delete with an alias
delete from items i where i.code in (select s.code from stock s where s.qty > 3);

-- delete of every row
delete from stock;

-- delete with a like and an escape
delete from items where name like 'B\_%' escape '\';

-- execute procedure with an argument
execute procedure p_double 21;

-- execute procedure with arguments in parentheses
execute procedure p_pair (2, 'two');

-- execute procedure with arguments without parentheses
execute procedure p_pair 3, 'three';

-- execute procedure with a sub-select argument
execute procedure p_double (select max(qty) from stock);
