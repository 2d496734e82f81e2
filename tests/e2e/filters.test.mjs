// The demo's filter and report pages in Chromium: customers filtered by a
// part of the name and a credit-limit range typed with a decimal comma,
// then by the saved filter, then cleared; the sales report run with a
// customer parameter, and its header clicked through ascending,
// descending and unsorted.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, logIn as logInAs, ms, answerQuestions } from "./harness.mjs";

let app;
// The demo's Customers get a saved filter of the active ones; a report
// lists the products with delete icons, over a spare product of its own.
function editDesign(design) {
  const lfm = path.join(design, "forms", "2-customers.lfm");
  const text = fs.readFileSync(lfm, "utf8").replace("  ViewType = vtGridTop\n",
    "  ViewType = vtGridTop\n  Filters.Strings = (\n    'Active customers=FILTER:204|0|0|1'\n  )\n");
  fs.writeFileSync(lfm, text);
  fs.appendFileSync(path.join(design, "data", "t4.csv"), "9,Spare part,1.00,pcs\n");
  fs.writeFileSync(path.join(design, "reports", "7-products.xml"), `<?xml version="1.0" encoding="UTF-8"?>
<reportdata id="7" name="Products" sortorder="" kind="0" datefield="-1" datedetail="0" first="0" filter="" helptext="" sql="" sqlmode="0" version="1">
  <sources><source kind="0" id="4" tid="0" filter=""><fields>
    <field name="Name" type="1" tid="4" fid="401" param="0" visible="1" not="0" null="0" zero="0" value="" func="0" id="1"/>
  </fields></source></sources>
  <calcfields/><coloring/>
  <grid allowchangesort="1" rowdelbn="1"><columns>
    <column caption="Name" width="200" fieldname="f1" index="0" visible="1"/>
  </columns></grid>
</reportdata>
`);
}

before(async () => { app = await startApp("filters", { editDesign }); });
after(async () => { if (app) await app.stop(); });

const logIn = (user) => logInAs(app, user);

const names = (page) => page.evaluate(() =>
  [...document.querySelectorAll(".data tbody tr")].map((tr) => tr.cells[1] ? tr.cells[1].textContent : ""));

async function addCondition(page, field) {
  await page.selectOption("#fields", { label: field });
  await page.click("#addfield");
  return page.locator(".filter-item").last();
}

test("customers filtered, saved filter, cleared", { timeout: ms(90000) }, async () => {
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
    await page.waitForURL((u) => u.search === "?fm=2", { timeout: ms(10000) });
    await page.waitForLoadState("load");
    list = await names(page);
    assert.ok(list.length > 0);
    assert.ok(!list.includes("Old Town Books"), "an inactive customer");
    assert.ok(!list.includes("Station Kiosk"), "an inactive customer");

    await page.goto(app.base + "?fm=2&fltclr");
    await page.waitForURL((u) => u.search === "?fm=2", { timeout: ms(10000) });
    await page.waitForLoadState("load");
    list = await names(page);
    assert.equal(list.length, 20);
    assert.ok(list.includes("Old Town Books"));
  } finally {
    await context.close();
  }
});

// Applying the saved filter and clearing the filters answer the filtered
// list itself, a whole page (doctype, title, the list's rows), not a blank
// page that refreshes to it a second later; the address bar then shows the
// list's own address, so that a reload does not apply the command again.
for (const [what, command, inactiveListed] of [
  ["the saved filter", "&fltpr=0", false],
  ["clearing the filters", "&fltclr", true],
]) {
  test(`${what} answers the filtered list at once`, { timeout: ms(60000) }, async () => {
    const { context, page } = await logIn("admin");
    try {
      const reply = await page.goto(app.base + "?fm=2" + command);
      assert.equal(reply.status(), 200);
      const html = await reply.text();
      assert.match(html, /^<!DOCTYPE html>/);
      assert.match(html, /<title>Customers<\/title>/);
      assert.doesNotMatch(html, /http-equiv=.?refresh/i);
      assert.equal(new URL(page.url()).search, "?fm=2", "the list's own address");
      const list = await names(page);
      assert.ok(list.length > 0, "the list's rows are on the page answered");
      assert.equal(list.includes("Old Town Books"), inactiveListed, list.join("|"));
      await page.reload();
      assert.equal(new URL(page.url()).search, "?fm=2");
      assert.deepEqual(await names(page), list, "a reload shows the same list");
    } finally {
      await context.close();
    }
  });
}

// The calendar of a date value on the filter page stands over the page as
// it does on a record page: a box of its own under its input (the pickers'
// rules are the filter page's too).
test("the filter page's calendar opens as a box under its input", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2&flt=2");
    const since = await addCondition(page, "Since");
    await since.locator("button.inpbn").first().click();
    const picker = page.locator(".picker.calendar");
    await picker.waitFor();
    const box = await picker.evaluate((el) => {
      const st = getComputedStyle(el);
      const input = document.querySelector(".filter-item:last-child input.onebn").getBoundingClientRect();
      const r = el.getBoundingClientRect();
      return { position: st.position, background: st.backgroundColor, below: r.top >= input.bottom - 0.5,
        shadow: st.boxShadow !== "none" };
    });
    assert.deepEqual(box, { position: "fixed", background: "rgb(255, 255, 255)", below: true, shadow: true });
  } finally {
    await context.close();
  }
});

test("the sales report runs with a customer and sorts by its header", { timeout: ms(90000) }, async () => {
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

test("a report row's delete icon deletes its record", { timeout: ms(90000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?rp=7");
    const row = page.locator(".data tbody tr", { hasText: "Spare part" });
    assert.equal(await row.count(), 1);
    await answerQuestions(page);
    await Promise.all([page.waitForEvent("load"), row.locator("img.del").click()]);
    const names = await page.evaluate(() =>
      [...document.querySelectorAll(".data tbody tr")].map((tr) => tr.cells[1].textContent));
    assert.ok(names.includes("Milk frother"), names.join("|"));
    assert.ok(!names.includes("Spare part"), names.join("|"));
  } finally {
    await context.close();
  }
});
