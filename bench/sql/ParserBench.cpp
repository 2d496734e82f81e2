// Parses and prints a report SELECT of about 2 KB (a WITH list, joins, a
// union, grouping, sub-selects and nested expressions), the way every SQL-mode
// report passes through the dialect translation. Reports the time per
// statement; it should stay well under 100 microseconds.
#include "sql/SqlParser.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

const std::string& ReportSelect() {
  static const std::string Sql = [] {
    std::string S =
        "with recursive months (m) as (select 1 from rdb$database union all select m + 1 from "
        "months where m < 12)\n"
        "select first 100 skip 0 c.id as customer_id, c.name, c.city, o.id as order_id, "
        "o.order_date,\n"
        "  extract(year from o.order_date) as y, extract(month from o.order_date) as m,\n"
        "  cast(o.total * (1 - coalesce(o.discount, 0) / 100.00) as numeric(15, 2)) as net,\n"
        "  upper(c.name) || ' / ' || coalesce(c.city, '-') as label,\n"
        "  (select count(*) from order_lines l where l.order_id = o.id) as line_count,\n"
        "  (select max(l.price * l.qty) from order_lines l where l.order_id = o.id) as "
        "biggest,\n"
        "  gen_id(gen_report, 0) as run\n"
        "from customers c\n"
        "  inner join orders o on o.customer_id = c.id and o.state <> 'X'\n"
        "  left outer join managers mg on mg.id = c.manager_id\n"
        "  left join regions r on r.id = c.region_id and (r.enabled = 1 or r.code starting "
        "with 'Z')\n"
        "  join months mo on mo.m = extract(month from o.order_date)\n"
        "where o.order_date between '2024-01-01' and '2024-12-31'\n"
        "  and (c.city in ('Berlin', 'Paris', 'Rome', 'Madrid', 'Vienna') or c.city is null)\n"
        "  and not exists (select * from blocked b where b.customer_id = c.id)\n"
        "  and o.total * 2 - (o.shipping + o.tax) / 3 > 100 and c.name not like '%test%'\n"
        "  and (o.priority = 1 or o.priority = 2 and o.express = 1 or o.priority >= 5)\n"
        "  and c.id not in (select x.customer_id from exclusions x where x.until >= "
        "'2024-06-01')\n"
        "union all\n"
        "select c.id, c.name, c.city, null, null, 0, 0, 0.00, upper(c.name) || ' (none)',\n"
        "  0, 0, gen_id(gen_report, 0)\n"
        "from customers c\n"
        "where not exists (select * from orders o where o.customer_id = c.id)\n"
        "  and c.created < '2024-01-01' and (c.kind = 'A' or c.kind = 'B' and c.score > 10)\n"
        "  and c.region_id in (select r.id from regions r where r.code containing 'EU' or\n"
        "    r.code = 'CH' and r.enabled = 1) and coalesce(c.score, 0) * 1.5 >= 3.25\n"
        "  and c.email is not null and c.email like '%@%' and char_length(c.name) > 2\n"
        "order by 2, 4 desc, 1";
    return S;
  }();
  return Sql;
}

void BM_ParseAndPrintReportSelect(benchmark::State& State) {
  const std::string& Sql = ReportSelect();
  size_t Printed = 0;
  for (auto _ : State) {
    std::istringstream In(Sql);
    kx::TSQLParser Parser(In);
    auto Statement = Parser.Parse();
    std::string Text = Statement->PrintSQL({}, 0);
    Printed += Text.size();
    benchmark::DoNotOptimize(Text);
  }
  State.counters["statement_bytes"] = double(Sql.size());
  State.counters["printed_bytes"] = double(Printed) / double(State.iterations());
  State.SetItemsProcessed(State.iterations());
  State.SetLabel("time per statement");
}
BENCHMARK(BM_ParseAndPrintReportSelect)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
