// Parses and prints a report SELECT of about 2 KB (a WITH list, joins, a
// union, grouping, sub-selects and nested expressions), the way every SQL-mode
// report passes through the dialect translation, and a stored procedure of
// about 1.5 KB (nested blocks, conditions, loops, handlers and data
// statements). Reports the time per statement; it should stay well under 100
// microseconds.
#include "sql/SqlParser.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

// The text is built by a lambda on the first call and kept in a function-local static, so later
// calls return a reference to the same string, valid until the program ends. The caller fetches it
// before its timing loop, which keeps the building out of the measured time.
const std::string& ReportSelect() {
  static const std::string Sql = [] {
    // Adjacent literals join with nothing between them, so a break inside an SQL line needs its
    // own trailing space: without the one after "from", the text would read "frommonths". Both
    // halves of the union list 12 columns and must stay equal in number to remain valid SQL; the
    // nulls and zeros in the second half fill the places of the order columns. "order by 2, 4
    // desc, 1" counts those positions: name, order_id, customer_id.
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

// The timed loop covers the stream, the parser, the parse, the print and the release of all four
// results. The counters are set after the loop, so they add nothing to the time.
void BM_ParseAndPrintReportSelect(benchmark::State& State) {
  const std::string& Sql = ReportSelect();
  size_t Printed = 0;
  for (auto _ : State) {
    // Parsing consumes the stream, so every pass needs a new one. It is declared before the parser
    // and is therefore destroyed after it.
    std::istringstream In(Sql);
    kx::TSQLParser Parser(In);
    auto Statement = Parser.Parse();
    std::string Text = Statement->PrintSQL({}, 0);
    Printed += Text.size();
    // Keeps the compiler from dropping the print as unused work.
    benchmark::DoNotOptimize(Text);
  }
  State.counters["statement_bytes"] = double(Sql.size());
  // The sum is divided by the number of passes, giving the mean output length: three passes of
  // 2,100 bytes give 6,300 / 3 = 2,100. Converting to double first avoids integer division.
  State.counters["printed_bytes"] = double(Printed) / double(State.iterations());
  // One pass handles one statement, so the items rate reads as statements per second: 50
  // microseconds a pass shows as 20,000.
  State.SetItemsProcessed(State.iterations());
  State.SetLabel("time per statement");
}
BENCHMARK(BM_ParseAndPrintReportSelect)->Unit(benchmark::kMicrosecond);

const std::string& Procedure() {
  // The last "else" belongs to the inner "if (total < min_total)", so the parser has to attach it
  // to the nearest open condition. Variables carry a colon inside data statements and stand bare
  // in procedure expressions, and both forms occur here.
  static const std::string Sql =
      "create procedure p_invoice_totals (from_date date, to_date date, min_total numeric(15, 2))\n"
      "returns (customer_id integer, invoices integer, total numeric(15, 2), label varchar(80))\n"
      "as\n"
      "declare variable id integer;\n"
      "declare variable amount numeric(15, 2);\n"
      "declare variable n integer default 0;\n"
      "begin\n"
      "  for select c.id, count(i.id), sum(i.amount) from customers c\n"
      "      join invoices i on i.customer_id = c.id\n"
      "      where i.invoice_date between :from_date and :to_date and i.state <> 'X'\n"
      "      group by c.id order by 1\n"
      "      into :customer_id, :invoices, :total do\n"
      "  begin\n"
      "    if (total is null) then\n"
      "      total = 0;\n"
      "    else if (total < min_total) then\n"
      "    begin\n"
      "      n = n + 1;\n"
      "      insert into skipped_customers (customer_id, total, note)\n"
      "        values (:customer_id, :total, 'below ' || :min_total);\n"
      "    end\n"
      "    else\n"
      "    begin\n"
      "      label = 'Customer ' || customer_id || ': ' || invoices || ' invoices';\n"
      "      select max(amount) from invoices where customer_id = :customer_id into :amount;\n"
      "      if (amount > total / 2) then\n"
      "        label = label || ' (one large)';\n"
      "      while (n > 0) do\n"
      "      begin\n"
      "        n = n - 1;\n"
      "        update counters set hits = hits + 1 where name = 'skipped';\n"
      "      end\n"
      "      suspend;\n"
      "    end\n"
      "  end\n"
      "  begin\n"
      "    execute procedure p_log 'totals', :n returning_values :id;\n"
      "    delete from skipped_customers where total = 0;\n"
      "    when sqlcode -803 do\n"
      "      exception duplicate_log;\n"
      "    when any do\n"
      "      post_event 'totals_failed';\n"
      "  end\n"
      "end";
  return Sql;
}

void BM_ParseAndPrintProcedure(benchmark::State& State) {
  const std::string& Sql = Procedure();
  for (auto _ : State) {
    std::istringstream In(Sql);
    // A new parser for each pass keeps state from one parse out of the next, and its construction
    // counts towards the time.
    kx::TSQLParser Parser(In);
    auto Statement = Parser.Parse();
    std::string Text = Statement->PrintSQL({}, 0);
    benchmark::DoNotOptimize(Text);
  }
  State.counters["statement_bytes"] = double(Sql.size());
  State.SetItemsProcessed(State.iterations());
  State.SetLabel("time per statement");
}
// The unit changes how the time is displayed, not how it is measured.
BENCHMARK(BM_ParseAndPrintProcedure)->Unit(benchmark::kMicrosecond);

} // namespace

// Stands outside the unnamed namespace because it defines main, which must be global. The
// registrations above run during static initialization, before main looks for benchmarks to run.
BENCHMARK_MAIN();
