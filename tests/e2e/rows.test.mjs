// Rows of a record page in Chromium, on the demo: a customer's order rows
// added, opened, changed and deleted through its grid, and fetched beyond
// the first 100 (once, on a double click too, as a report's); a customer added
// through the cities' query grid, which fills in the city and lists the
// new customer once it is saved; a city added from a customer's lookup,
// which the lookup shows once the city is saved; a customer duplicated
// with its rows, and with a change still on its way.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, logIn, requestsSeen, ms, answerQuestions } from "./harness.mjs";

let app;
// Customer 4 gets 120 order rows: a first batch of 100 and "More".
before(async () => {
  app = await startApp("rows", {
    editDesign: (design) => {
      const csv = path.join(design, "data", "t3.csv");
      let rows = "";
      for (let i = 0; i < 120; i++) rows += `${2000 + i},4,4,${i + 1},3.25,${(3.25 * (i + 1)).toFixed(2)}\n`;
      const text = fs.readFileSync(csv, "utf8");
      fs.writeFileSync(csv, text + (text.endsWith("\n") ? "" : "\n") + rows);
    },
  });
});
after(async () => { if (app) await app.stop(); });

async function open(page, search) {
  const reply = await page.goto(app.base + search);
  assert.equal(reply.status(), 200);
  await page.waitForSelector("#datastate", { state: "attached" });
}

// Waits for the navigation a click starts to the page whose search is Search.
async function clickTo(page, selector, search) {
  await Promise.all([
    page.waitForURL((u) => u.search === search || (search instanceof RegExp && search.test(u.search)),
      { timeout: ms(10000) }),
    page.click(selector),
  ]);
  await page.waitForSelector("#datastate", { state: "attached" });
}

async function change(page, selector, value) {
  const [reply] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
    page.fill(selector, value).then(() => page.$eval(selector, (el) => el.blur())),
  ]);
  assert.equal(reply.status(), 222, selector + ": " + (await reply.text()));
}

// A lookup set as its list sets it: the key input changes.
async function pick(page, id, key) {
  const [reply] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
    page.evaluate(([name, k]) => {
      const input = document.querySelector(`input[type=hidden][name=${name}]`);
      input.value = k;
      input.dispatchEvent(new Event("change"));
    }, [id, key]),
  ]);
  assert.equal(reply.status(), 222);
}

const gridRows = (page, box) => page.$$eval(`#${box} tbody tr:not(.gridbns)`, (rows) =>
  rows.map((r) => Array.from(r.querySelectorAll("td")).slice(1).map((td) => td.textContent)));

test("admin: an order row is added, changed and deleted through the customer's grid", async () => {
  const { context, page } = await logIn(app, "admin");
  await answerQuestions(page);
  try {
    await open(page, "?fm=2&rec=2");
    assert.equal((await gridRows(page, "t3")).length, 2);
    // Append opens the new row's page.
    await clickTo(page, "#t3 tr.gridbns button:text-is('Append')", /^\?fm=2&rec=2&tbl=3&row=\d+$/);
    assert.equal(await page.getAttribute("#datastate", "data-state"), "insert");
    await pick(page, "f301", "3");
    await change(page, "#f302", "2");
    await change(page, "#f303", "42");
    await clickTo(page, "#okbn", "?fm=2&rec=2");
    let rows = await gridRows(page, "t3");
    assert.equal(rows.length, 3);
    assert.equal(rows[2][0], "Milk frother");

    // Its edit icon opens it again; the change shows in the grid.
    await clickTo(page, "#t3 tbody tr:nth-child(3) img.edit", /^\?fm=2&rec=2&tbl=3&row=\d+$/);
    await change(page, "#f302", "5");
    await clickTo(page, "#okbn", "?fm=2&rec=2");
    rows = await gridRows(page, "t3");
    assert.match(rows[2][1], /^5/);

    // A click on a row selects it on the server too: its delete icon then
    // takes that row, and the grid is drawn again without it.
    await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&tablescroll")),
      page.click("#t3 tbody tr:nth-child(1) td:nth-child(3)"),
    ]);
    // The row is marked once the script has read the reply, a moment after
    // the reply itself arrives.
    await page.waitForSelector("#t3 tbody tr:nth-child(1).sel");
    const [del] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&tabledel")),
      page.click("#t3 tbody tr:nth-child(3) img.del"),
    ]);
    assert.equal(del.status(), 222, await del.text());
    await page.waitForFunction(() => document.querySelectorAll("#t3 tbody tr:not(.gridbns)").length === 2);
    rows = await gridRows(page, "t3");
    assert.deepEqual(rows.map((r) => r[0]), ["Espresso beans 1 kg", "Filter papers"]);
  } finally {
    await context.close();
  }
});

test("admin: a double click on Append adds one row, and its page tells of no other", async () => {
  const { context, page } = await logIn(app, "admin");
  let adds = 0;
  page.on("request", (r) => { if (r.url().endsWith("&tableadd")) adds++; });
  try {
    await open(page, "?fm=2&rec=3");
    await Promise.all([
      page.waitForURL((u) => /^\?fm=2&rec=3&tbl=3&row=\d+$/.test(u.search), { timeout: ms(10000) }),
      page.dblclick("#t3 tr.gridbns button:text-is('Append')"),
    ]);
    await page.waitForSelector("#datastate", { state: "attached" });
    assert.equal(await page.getAttribute("#datastate", "data-state"), "insert");
    assert.doesNotMatch(await page.textContent("#errs"), /not finished editing/);
    assert.equal(adds, 1);
    await clickTo(page, "#cancelbn", "?fm=2&rec=3");
  } finally {
    await context.close();
  }
});

test("admin: the rows of a disabled grid are shown, not deleted, opened or selected", async () => {
  const { context, page } = await logIn(app, "admin");
  let posts = 0;
  page.on("request", (r) => { if (r.method() === "POST") posts++; });
  await answerQuestions(page);
  try {
    await open(page, "?fm=2&rec=1");
    // As the page shows a grid that its design or a script disabled.
    await page.evaluate(() => document.getElementById("t3").setAttribute("disabled", ""));
    for (const target of ["img.del", "img.edit", "td:nth-child(3)"])
      await page.click(`#t3 tbody tr:nth-child(2) ${target}`);
    await requestsSeen(page);
    assert.equal(posts, 0);
    assert.equal((await gridRows(page, "t3")).length, 2);
  } finally {
    await context.close();
  }
});

test("admin: a customer added through the city's query grid gets the city", async () => {
  const { context, page } = await logIn(app, "admin");
  try {
    await open(page, "?fm=1&rec=5");
    const before = await gridRows(page, "q6");
    await clickTo(page, "#q6 tr.gridbns button:text-is('Append')", /^\?fm=2&rec=\d+$/);
    assert.equal(await page.getAttribute("#datastate", "data-state"), "insert");
    assert.equal(await page.inputValue("#f206"), "South\\Lakeside");
    await change(page, "#f201", "Lakeside Lemonade");
    await clickTo(page, "#okbn", "?fm=1&rec=5");
    const after = await gridRows(page, "q6");
    assert.equal(after.length, before.length + 1);
    assert.ok(after.some((r) => r[0] === "Lakeside Lemonade"), JSON.stringify(after));

    // Its edit icon opens the customer.
    const at = after.findIndex((r) => r[0] === "Lakeside Lemonade") + 1;
    await clickTo(page, `#q6 tbody tr:nth-child(${at}) img.edit`, /^\?fm=2&rec=\d+$/);
    assert.equal(await page.inputValue("#f201"), "Lakeside Lemonade");
  } finally {
    await context.close();
  }
});

test("admin: a customer is duplicated with its order rows, then without", async () => {
  const { context, page } = await logIn(app, "admin");
  await answerQuestions(page);
  try {
    await open(page, "?fm=2&rec=1");
    await page.click("#dupbn");
    await page.waitForSelector("dialog.msgbox button[data-answer=dupall]");
    await clickTo(page, "dialog.msgbox button[data-answer=dupall]", /^\?fm=2&rec=(?!1$)\d+$/);
    assert.equal(await page.getAttribute("#datastate", "data-state"), "insert");
    assert.match(await page.textContent("#errs"), /A duplicate record was created\./);
    assert.equal(await page.inputValue("#f201"), "Corner Café");
    assert.equal((await gridRows(page, "t3")).length, 2);
    // Only the copy record goes; the original keeps its rows.
    await clickTo(page, "#cancelbn", "?fm=2&rec=1");
    assert.equal(await page.inputValue("#f201"), "Corner Café");
    assert.equal((await gridRows(page, "t3")).length, 2);
    // The record alone: a copy without rows.
    await page.click("#dupbn");
    await clickTo(page, "dialog.msgbox button[data-answer=dup]", /^\?fm=2&rec=(?!1$)\d+$/);
    assert.equal(await page.inputValue("#f201"), "Corner Café");
    assert.equal((await gridRows(page, "t3")).length, 0);
  } finally {
    await context.close();
  }
});

// The duplicate saves the record first: a change still on its way (the
// click that leaves the field sends it) goes before it, into the record
// and its copy.
test("admin: a duplicate made while a change is on its way copies the change", async () => {
  const { context, page } = await logIn(app, "admin");
  await answerQuestions(page);
  try {
    await open(page, "?fm=2&rec=6");
    // The change is held back until the duplicate is asked for.
    let asked;
    const held = new Promise((r) => { asked = r; });
    await page.route(/&fieldchange$/, async (route) => {
      await held;
      await route.continue();
    });
    await page.fill("#f201", "Station Kiosk & Co");
    await page.click("#dupbn");
    await Promise.all([
      page.waitForURL((u) => /^\?fm=2&rec=(?!6$)\d+$/.test(u.search), { timeout: ms(10000) }),
      page.click("dialog.msgbox button[data-answer=dup]").then(asked),
    ]);
    await page.waitForSelector("#datastate", { state: "attached" });
    assert.match(await page.textContent("#errs"), /A duplicate record was created\./);
    assert.equal(await page.inputValue("#f201"), "Station Kiosk & Co");
    await page.unroute(/&fieldchange$/);
    await clickTo(page, "#cancelbn", "?fm=2&rec=6");
    assert.equal(await page.inputValue("#f201"), "Station Kiosk & Co");
  } finally {
    await context.close();
  }
});

test("admin: a city added from the customer's lookup is set in the lookup", async () => {
  const { context, page } = await logIn(app, "admin");
  await answerQuestions(page);
  try {
    await open(page, "?fm=2&rec=3");
    // The lookup's key handling calls these; here they are called directly.
    assert.equal(await page.evaluate(() => typeof window.objectAdd + typeof window.objectEdit),
      "functionfunction");
    await Promise.all([
      page.waitForURL((u) => /^\?fm=1&rec=\d+$/.test(u.search), { timeout: ms(10000) }),
      page.evaluate(() => window.objectAdd(206)),
    ]);
    await page.waitForSelector("#datastate", { state: "attached" });
    assert.equal(await page.getAttribute("#datastate", "data-state"), "insert");
    await change(page, "#f101", "Millbrook");
    await clickTo(page, "#okbn", "?fm=2&rec=3");
    assert.equal(await page.inputValue("#f206"), "Millbrook");
    const key = await page.inputValue("input[type=hidden][name=f206]");
    // The city the lookup shows opens from it.
    await Promise.all([
      page.waitForURL((u) => u.search === "?fm=1&rec=" + key, { timeout: ms(10000) }),
      page.evaluate((k) => window.objectEdit(206, k), key),
    ]);
    await page.waitForSelector("#datastate", { state: "attached" });
    assert.equal(await page.inputValue("#f101"), "Millbrook");
  } finally {
    await context.close();
  }
});

test("admin: More brings the order rows after the first 100", async () => {
  const { context, page } = await logIn(app, "admin");
  try {
    await open(page, "?fm=2&rec=4");
    assert.equal((await gridRows(page, "t3")).length, 100);
    const [reply] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&tablefetch")),
      page.click("#t3 tr.gridbns button:text-is('More')"),
    ]);
    assert.equal(reply.status(), 222, await reply.text());
    await page.waitForFunction(() => document.querySelectorAll("#t3 tbody tr:not(.gridbns)").length === 120);
    const rows = await gridRows(page, "t3");
    assert.match(rows[119][1], /^120/);
    assert.equal(await page.locator("#t3 button:text-is('More')").count(), 0);
    // A fetched row opens like the others.
    await clickTo(page, "#t3 tbody tr:nth-child(110) img.edit", "?fm=2&rec=4&tbl=3&row=2109");
    assert.match(await page.inputValue("#f302"), /^110/);
  } finally {
    await context.close();
  }
});

// A double click on "More" fetches the next rows once: a second batch from
// the same place would show rows twice, and the grid's row commands, which
// go by position, would take other rows than the ones clicked.
for (const c of [
  { name: "the customer's order rows", search: "?fm=2&rec=4", rows: "#t3 tbody tr", word: "tablefetch", all: 120 },
  // The demo's order lines and customer 4's: the first two batches.
  { name: "the order lines report", search: "?rp=2", rows: ".data tbody tr", word: "rpfetch", all: 200 },
]) {
  test(`admin: a double click on More brings ${c.name} once`, async () => {
    const { context, page } = await logIn(app, "admin");
    let fetches = 0;
    page.on("request", (r) => { if (r.url().endsWith("&" + c.word)) fetches++; });
    try {
      const reply = await page.goto(app.base + c.search);
      assert.equal(reply.status(), 200);
      const rows = () => page.locator(`${c.rows}:not(.gridbns)`).count();
      assert.equal(await rows(), 100);
      await page.dblclick(`${c.rows}.gridbns button:text-is('More')`);
      await page.waitForFunction((sel) => document.querySelectorAll(`${sel}:not(.gridbns)`).length > 100, c.rows);
      await requestsSeen(page);
      assert.equal(fetches, 1);
      assert.equal(await rows(), c.all);
    } finally {
      await context.close();
    }
  });
}
