// The demo's filter and report pages in Chromium: customers filtered by a
// part of the name and a credit-limit range typed with a decimal comma,
// then by the saved filter, then cleared; the sales report run with a
// customer parameter, and its header clicked through ascending,
// descending and unsorted.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, logIn as logInAs } from "./harness.mjs";

let app;
// The demo's Customers get a saved filter of the active ones.
function addSavedFilter(design) {
  const lfm = path.join(design, "forms", "2-customers.lfm");
  const text = fs.readFileSync(lfm, "utf8").replace("  ViewType = vtGridTop\n",
    "  ViewType = vtGridTop\n  Filters.Strings = (\n    'Active customers=FILTER:204|0|0|1'\n  )\n");
  fs.writeFileSync(lfm, text);
}

before(async () => { app = await startApp("filters", { editDesign: addSavedFilter }); });
after(async () => { if (app) await app.stop(); });

const logIn = (user) => logInAs(app, user);

const names = (page) => page.evaluate(() =>
  [...document.querySelectorAll(".data tbody tr")].map((tr) => tr.cells[1] ? tr.cells[1].textContent : ""));

async function addCondition(page, field) {
  await page.selectOption("#fields", { label: field });
  await page.click("#addfield");
  return page.locator(".filter-item").last();
}

test("customers filtered, saved filter, cleared", { timeout: 90000 }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2&flt=2");
    // The form's first saved filter is the session's to begin with: deleted here.
    const preset = page.locator(".filter-item[data-id='204']");
    assert.equal(await preset.count(), 1);
    await preset.locator("button[onclick^=delField]").click();
    const byName = await addCondition(page, "Name");
    await byName.locator("input.single").fill("ca");
    const byLimit = await addCondition(page, "Credit limit");
    await byLimit.locator("input.one").fill("1000,5");
    await byLimit.locator("input.two").fill("2000");
    await Promise.all([
      page.waitForURL((u) => u.search === "?fm=2"),
      page.click(".toolbar button[type=submit]"),
    ]);
    let list = await names(page);
    assert.ok(list.includes("Garden Centre Café"), list.join("|"));
    assert.ok(!list.includes("Corner Café"), "2500 is above the range");
    assert.ok(!list.includes("Harbour Bakery"), "no 'ca' in the name");

    // The filter page shows what was applied.
    await page.goto(app.base + "?fm=2&flt=2");
    assert.equal(await page.locator(".filter-item").count(), 2);
    assert.equal(await page.locator(".filter-item input.one").inputValue(), "1000,5");

    // The saved filter: the active customers only.
    await page.goto(app.base + "?fm=2&fltpr=0");
    await page.waitForURL((u) => u.search === "?fm=2", { timeout: 10000 });
    await page.waitForLoadState("load");
    list = await names(page);
    assert.ok(list.length > 0);
    assert.ok(!list.includes("Old Town Books"), "an inactive customer");
    assert.ok(!list.includes("Station Kiosk"), "an inactive customer");

    await page.goto(app.base + "?fm=2&fltclr");
    await page.waitForURL((u) => u.search === "?fm=2", { timeout: 10000 });
    await page.waitForLoadState("load");
    list = await names(page);
    assert.equal(list.length, 20);
    assert.ok(list.includes("Old Town Books"));
  } finally {
    await context.close();
  }
});

test("the sales report runs with a customer and sorts by its header", { timeout: 90000 }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?rp=1");
    await page.locator(".filter-item[data-id='1'] input.single").fill("Corner");
    await Promise.all([
      page.waitForEvent("load"),
      page.click("#refreshbn"),
    ]);
    const rows = await page.evaluate(() =>
      [...document.querySelectorAll(".data tbody tr")].map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.ok(rows.length >= 1);
    for (const r of rows) assert.match(r.join("|"), /Corner/);
    const total = await page.locator(".totals td").nth(1).textContent();
    assert.ok(total && !/nan/i.test(total), total);
    assert.equal(await page.locator(".filter-item input.single").inputValue(), "Corner");

    const header = () => page.locator("th span[data-fid='f1']");
    const order = () => header().getAttribute("data-order");
    for (const want of ["0", "1", null]) {
      await Promise.all([page.waitForEvent("load"), header().click()]);
      assert.equal(await order(), want);
    }
  } finally {
    await context.close();
  }
});
