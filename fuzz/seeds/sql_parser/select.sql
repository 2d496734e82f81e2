with recursive r (n) as (select 1 from rdb$database union all select n + 1 from r where n < 5)
select first 2 skip 1 distinct a.n, count(*) from r a left join t b on b.id = a.n
where a.n between 1 and 3 or b.name like 'x%' group by a.n having count(*) > 0 order by 1 desc;
