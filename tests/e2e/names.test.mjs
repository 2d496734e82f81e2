// What a screen reader hears where a page repeats itself or shows only a
// sign, in Chromium on the demo: each row's icons say which row they act
// on, by its name and its number (two order lines of one product are two
// different rows); the file's and the picture's buttons say whose field
// they are; the column of the rows' icons has a header name; the calendar's
// day names are column headers of their own; the empty choice of the
// filter page's boxes reads "(none)"; and no attribute of a page runs into
// the one before it (a browser reads such a pair, the markup checker does
// not).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, logIn, openRecord, ms } from "./harness.mjs";

let app;
let session;
before(async () => {
  app = await startApp("names");
  session = await logIn(app, "admin");
});
after(async () => {
  if (session) await session.context.close();
  if (app) await app.stop();
});

// The names of the row icons of the table in Box, row by row.
const iconNames = (page, box) => page.$$eval(`${box} tbody tr:not(.gridbns)`, (trs) =>
  trs.map((tr) => [...tr.cells[0].querySelectorAll("img")].map((img) => img.getAttribute("alt") || "")));

// The element Selector names as the browser tells it to a screen reader
// ("- button \"Photo\"").
const nameOf = (page, selector) => page.locator(selector).first().ariaSnapshot();

const CASES = [
  {
    name: "two order lines of one product are told apart by their numbers",
    async run(page) {
      await openRecord(app, page, 2, 13);
      const rows = await iconNames(page, "#t3");
      const products = await page.$$eval("#t3 tbody tr:not(.gridbns)", (trs) => trs.map((tr) => tr.cells[1].textContent));
      assert.ok(new Set(products).size < products.length, "the customer has two lines of one product: " + products.join("|"));
      rows.forEach((icons, i) => {
        assert.deepEqual(icons, [`Edit ${products[i]}, row ${i + 1}`, `Delete ${products[i]}, row ${i + 1}`]);
      });
      const all = rows.flat();
      assert.equal(new Set(all).size, all.length, "every icon of the grid has a name of its own");
    },
  },
  {
    name: "a list's rows are numbered through its pages",
    async run(page) {
      await page.goto(app.base + "?fm=2&pg=2");
      const rows = await iconNames(page, ".data");
      const names = await page.$$eval(".data tbody tr", (trs) => trs.map((tr) => tr.cells[1].textContent));
      assert.equal(rows.length, 20);
      rows.forEach((icons, i) => {
        assert.deepEqual(icons, [`Edit ${names[i]}, row ${21 + i}`, `Delete ${names[i]}, row ${21 + i}`]);
      });
    },
  },
  {
    name: "a report's rows are named by their first text column and their number",
    async run(page) {
      await page.goto(app.base + "?rp=10");
      await page.waitForSelector(".data tbody tr");
      const first = await iconNames(page, ".data");
      assert.ok(first.length > 0);
      first.forEach((icons, i) => assert.match(icons[0], new RegExp(`^(Edit|View) .+, row ${i + 1}$`)));
    },
  },
  {
    name: "the file's and the picture's buttons carry their field's caption",
    async run(page) {
      await openRecord(app, page, 2, 1);
      assert.equal(await page.getAttribute("#f208 + button", "aria-label"), "Contract: file");
      assert.match(await nameOf(page, "#f208 + button"), /button "Contract: file"/);
      assert.match(await nameOf(page, "#f207"), /button "Photo"/);
    },
  },
  {
    name: "the column of the rows' icons has a header name on lists, grids and reports",
    async run(page) {
      for (const [search, table] of [["?fm=2", ".data table"], ["?fm=2&rec=13", "#t3 table"], ["?rp=10", ".data table"]]) {
        await page.goto(app.base + search);
        const th = page.locator(`${table} thead th`).first();
        assert.match(await th.ariaSnapshot(), /columnheader "Actions"/, search);
        // Heard, not seen: the column shows only its icons.
        const box = await th.locator("span").boundingBox();
        assert.ok(box && box.width <= 1 && box.height <= 1, `${search}: ${JSON.stringify(box)}`);
      }
    },
  },
  {
    name: "the calendar's day names are column headers of their own",
    async run(page) {
      await openRecord(app, page, 2, 1);
      await page.click("#f202 + button.editbn");
      await page.waitForSelector(".picker.calendar");
      const grid = page.locator(".picker.calendar table");
      const headers = await grid.getByRole("columnheader").allTextContents();
      assert.deepEqual(headers, ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]);
      assert.equal((await grid.locator("thead tr").textContent()).trim().split(/\s+/).join(" "),
        "Mon Tue Wed Thu Fri Sat Sun", "apart in the text as well");
      // The month's days: one stop, the chosen day, selected.
      const chosen = await page.inputValue("#f202");
      const day = String(Number(chosen.split(".")[0]));
      assert.equal(await grid.locator("td.day[tabindex='0']").textContent(), day);
      assert.equal(await grid.locator("td.day[aria-selected=true]").textContent(), day);
      assert.equal(await page.evaluate(() => document.activeElement.textContent), day, "the chosen day has the focus");
      await page.keyboard.press("Escape");
    },
  },
  {
    name: "the empty choice of the filter page's boxes reads (none)",
    async run(page) {
      await page.goto(app.base + "?fm=2&flt=2");
      await page.selectOption("#fields", { label: "Active" });
      await page.click("#addfield");
      const select = page.locator(".filter-item select.single").last();
      const options = await select.locator("option").evaluateAll((os) => os.map((o) => [o.value, o.label]));
      assert.deepEqual(options, [["", "(none)"], ["1", "Yes"], ["0", "No"]]);
      assert.match(await select.ariaSnapshot(), /option "\(none\)"/);
      // The city's list (a lookup) names its empty choice too.
      await page.selectOption("#fields", { label: "City" });
      await page.click("#addfield");
      await page.locator(".filter-item").last().locator("input.cbx").click();
      await page.waitForSelector(".listcbx [role=option]");
      assert.equal(await page.locator(".listcbx [role=option]").first().textContent(), "(none)");
      await page.keyboard.press("Escape");
    },
  },
];

for (const c of CASES) {
  test(c.name, { timeout: ms(60000) }, async () => {
    await c.run(session.page);
  });
}

// The pages as the server writes them: after an attribute's quoted value
// comes a blank or the end of the tag, never the next attribute.
const PAGES = [
  ["a list", "?fm=2"],
  ["a customer", "?fm=2&rec=1"],
  ["an order line", "?fm=2&rec=1&tbl=3&row=1"],
  ["the filter page", "?fm=2&flt=2"],
  ["a report", "?rp=1"],
  ["the user monitor", "?usermon"],
];
for (const [what, search] of PAGES) {
  test(`no attribute runs into the one before it: ${what}`, { timeout: ms(30000) }, async () => {
    const reply = await session.context.request.get(app.base + search);
    assert.equal(reply.status(), 200);
    const html = await reply.text();
    const runOn = [...html.matchAll(/<[a-z][^<>]*?="[^"]*"(?=[^\s>\/])[^<>]{0,30}/g)].map((m) => m[0].slice(-80));
    assert.deepEqual(runOn, []);
  });
}
