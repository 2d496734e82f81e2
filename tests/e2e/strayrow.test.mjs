// A half-filled order row that its page leaves behind (the user goes
// elsewhere instead of pressing OK or Cancel) is saved nowhere else: not
// by the saves, prints and copies of other customers in the same session,
// nor by their rows. Back on its own customer the row is waiting to be
// finished or dropped, and the customer's rows are what its page shows.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, logIn, ms, answerQuestions } from "./harness.mjs";

let app;
before(async () => { app = await startApp("strayrow"); });
after(async () => { if (app) await app.stop(); });

async function open(page, search) {
  const reply = await page.goto(app.base + search);
  assert.equal(reply.status(), 200, search);
  await page.waitForSelector("#datastate", { state: "attached" });
}

// Waits for the navigation a click starts to the page whose search matches.
async function clickTo(page, selector, search) {
  await Promise.all([
    page.waitForURL((u) => (search instanceof RegExp ? search.test(u.search) : u.search === search),
      { timeout: ms(20000) }),
    page.click(selector),
  ]);
  await page.waitForLoadState("load");
}

// Waits for the navigation a click starts, to any other page.
async function clickAway(page, selector) {
  const from = page.url();
  await Promise.all([
    page.waitForURL((u) => u.href !== from, { timeout: ms(20000) }),
    page.click(selector),
  ]);
  await page.waitForLoadState("load");
}

async function change(page, selector, value) {
  const [reply] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
    page.fill(selector, value).then(() => page.$eval(selector, (el) => el.blur())),
  ]);
  assert.equal(reply.status(), 222, selector + ": " + (await reply.text()));
}

// The order rows a customer has in the database, as another session sees
// them (product and quantity); that session's record set goes with a
// cancel, so each look reads the database again.
let checker;
async function storedRows(customer) {
  if (!checker) checker = await logIn(app, "admin");
  const page = checker.page;
  await open(page, "?fm=2&rec=" + customer);
  const rows = await page.$$eval("#t3 tbody tr:not(.gridbns)", (trs) =>
    trs.map((r) => `${r.cells[1].textContent} x${r.cells[2].textContent.trim()}`));
  const status = await page.evaluate(() =>
    fetch(location.search + "&cancel", { method: "POST" }).then((r) => r.status));
  assert.equal(status, 222);
  return rows;
}

test("a row its page left half-filled is saved on no other customer", { timeout: ms(300000) }, async () => {
  const before = {};
  for (const c of [1, 2, 3, 6]) before[c] = await storedRows(c);

  const { context, page } = await logIn(app, "admin");
  await answerQuestions(page);
  try {
    // Customer 1 gets a new row: the product is chosen from the lookup's
    // list, the quantity keeps its default; then the user goes elsewhere.
    await open(page, "?fm=2&rec=1");
    await clickTo(page, "#t3 tr.gridbns button:text-is('Append')", /^\?fm=2&rec=1&tbl=3&row=\d+$/);
    const rowPage = new URL(page.url()).search;
    assert.equal(await page.getAttribute("#datastate", "data-state"), "insert");
    await page.click("#f301");
    await page.waitForSelector(".remotelist tr[key='3']");
    await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
      page.click(".remotelist tr[key='3']"),
    ]);
    await page.waitForFunction(() => document.getElementById("f301").value === "Milk frother");
    await clickTo(page, ".menu a:text-is('Customers')", "?fm=2");

    // Other customers are opened from the list, changed, printed, copied
    // and saved, their own rows opened and saved.
    await clickTo(page, ".data tbody tr:nth-child(2) a", "?fm=2&rec=2");
    await change(page, "#f203", "Bread on Tuesdays.");
    await clickTo(page, "#t3 tbody tr:first-child img.edit", /^\?fm=2&rec=2&tbl=3&row=\d+$/);
    await change(page, "#f302", "3");
    await clickTo(page, "#okbn", "?fm=2&rec=2");
    const [printed] = await Promise.all([
      page.waitForResponse((r) => /&print=0$/.test(r.url())),
      page.click("#printbn").then(() => page.click("#templates a[data-index='0']")),
    ]);
    assert.equal(printed.status(), 222, await printed.text());
    await clickTo(page, "#okbn", "?fm=2");
    await clickTo(page, ".data tbody tr:nth-child(3) a", "?fm=2&rec=3");
    await clickTo(page, "#okbn", "?fm=2");
    await open(page, "?fm=2&rec=6");
    await page.click("#dupbn");
    await clickAway(page, "dialog.msgbox button:text-is('Record only')");
    await change(page, "#f201", "Copy of a customer");
    await clickAway(page, "#okbn");

    // What the database holds: customer 2 with its changed quantity, the
    // others as they were; the new row is nowhere.
    assert.deepEqual(await storedRows(1), before[1], "customer 1");
    assert.deepEqual(await storedRows(2), [before[2][0].replace(/x\d+$/, "x3"), ...before[2].slice(1)], "customer 2");
    assert.deepEqual(await storedRows(3), before[3], "customer 3");
    assert.deepEqual(await storedRows(6), before[6], "customer 6");

    // Back on customer 1: the page shows its stored rows; adding a row
    // leads back to the unfinished one, which its Cancel drops.
    await open(page, "?fm=2&rec=1");
    assert.equal(await page.locator("#t3 tbody tr:not(.gridbns)").count(), before[1].length);
    await clickTo(page, "#t3 tr.gridbns button:text-is('Append')", rowPage);
    assert.match(await page.textContent("#errs"), /not finished editing/);
    assert.equal(await page.inputValue("#f301"), "Milk frother");
    await clickTo(page, "#cancelbn", "?fm=2&rec=1");
    await clickAway(page, "#okbn");
    assert.deepEqual(await storedRows(1), before[1], "customer 1 after its own save");
  } finally {
    await context.close();
  }
});
