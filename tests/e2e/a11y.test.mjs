// The demo as a screen reader's user meets it, checked by axe-core in
// Chromium: every page, as admin and as clerk (the login page, every list,
// the first record of every list and of every grid on a record, the filter
// pages, both reports, the user monitor, the error pages and the page after
// Exit), the pages without a session (the server's info page and the
// page of an unknown connection), and what a page opens over itself (menus,
// pickers, lists, a message box). No page may hold a critical, serious or
// moderate violation, except those the specified markup forces (FORCED
// below, each with its reason); a failure lists each one with its rule, the
// elements it names and the page, and every run prints the count per rule.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { startApp, logIn, ms, answerQuestions } from "./harness.mjs";

const axeSource = createRequire(import.meta.url).resolve("axe-core");

let app;
before(async () => { app = await startApp("a11y"); });
after(async () => { if (app) await app.stop(); });

// A redirect page sends the browser on after a second: the page checked is
// the one it leads to.
async function settle(page) {
  await page.waitForLoadState("load");
  for (let i = 0; i < 3; ++i) {
    const from = page.url();
    if ((await page.locator("meta[http-equiv=refresh]").count().catch(() => 1)) === 0) break;
    await page.waitForURL((u) => u.href !== from, { waitUntil: "load", timeout: ms(15000) });
  }
  // Grids and lists fill their rows after the load.
  await page.waitForLoadState("networkidle").catch(() => {});
}

const FAILING = ["critical", "serious", "moderate"];

// The violations the specified markup forces on the pages: the rule, the
// elements (a pattern of their selector) and why the pages cannot do
// otherwise, as { rule, target, why }. None at present: what the specified
// markup lacks (names, roles, landmarks, a heading) the pages add beside it
// (docs/DEPARTURES.md).
const FORCED = [];

function forced(rule, target) {
  return FORCED.find((f) => f.rule === rule && f.target.test(target));
}

// The critical, serious and moderate violations axe finds on the page shown
// now, one line each: the page, the rule, its impact and the elements.
async function check(page, what, found) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScriptTag({ path: axeSource });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  const bad = result.violations.filter((v) => FAILING.includes(v.impact));
  const count = {};
  for (const v of bad) {
    for (const n of v.nodes) {
      const target = n.target.join(" ");
      const key = `${v.id} (${v.impact})`;
      if (forced(v.id, target)) {
        found.forced[key] = (found.forced[key] || 0) + 1;
        continue;
      }
      count[v.impact] = (count[v.impact] || 0) + 1;
      found.rules[key] = (found.rules[key] || 0) + 1;
      found.lines.push(`${what}: ${key} ${target}`);
    }
  }
  found.counts.push(`${what}: ${FAILING.map((i) => `${i} ${count[i] || 0}`).join(", ")}`);
}

const newFound = () => ({ lines: [], counts: [], rules: {}, forced: {} });

// Where a page leads: its tabs and sidebar entries, the first record of its
// list or report, its filter menu's entries.
function linksOf(page) {
  return page.evaluate(() => {
    const hrefs = (sel) => [...document.querySelectorAll(sel)].map((a) => a.getAttribute("href"));
    return [
      ...hrefs(".tabs a[href], .menu a[href]"),
      ...hrefs(".data tbody tr:first-child a[href]").slice(0, 1),
      ...hrefs("#filters a[href]"),
    ].filter((h) => h && !h.startsWith("?logout"));
  });
}

async function walk(user) {
  const found = newFound();
  const { context, page } = await app.newPage({ viewport: { width: 1280, height: 800 } });
  await answerQuestions(page);
  try {
    await page.goto(app.base);
    await page.waitForSelector("#loginform input[name=user]");
    await check(page, `${user}: login`, found);
    await context.close();
  } catch (e) {
    await context.close();
    throw e;
  }

  const s = await logIn(app, user);
  const p = s.page;
  await answerQuestions(p);
  try {
    const seen = new Set();
    const records = [];
    const queue = [new URL(p.url()).search];
    const visit = async (href, what) => {
      const url = new URL(href, p.url());
      if (seen.has(url.search)) return false;
      seen.add(url.search);
      await p.goto(url.href);
      await settle(p);
      const search = new URL(p.url()).search;
      if (search !== url.search && seen.has(search)) return false;
      seen.add(search);
      await check(p, `${user}: ${what || search}`, found);
      return true;
    };
    while (queue.length) {
      const href = queue.shift();
      if (!(await visit(href))) continue;
      if (await p.locator("#datastate").count()) records.push(new URL(p.url()).search);
      queue.push(...(await linksOf(p)));
    }
    // The first row of every grid of a record page, as its pencil opens it.
    for (const r of records) {
      await p.goto(new URL(r, p.url()).href);
      await settle(p);
      const grids = await p.evaluate(() =>
        [...document.querySelectorAll("div.grid")].filter((g) => g.querySelector("tbody tr:first-child img.edit")).map((g) => g.id));
      for (const [i, id] of grids.entries()) {
        if (i > 0) {
          await p.goto(new URL(r, p.url()).href);
          await settle(p);
        }
        await Promise.all([
          p.waitForURL((u) => u.search !== r, { timeout: ms(20000) }),
          p.click(`#${id} tbody tr:first-child img.edit`),
        ]);
        await settle(p);
        const search = new URL(p.url()).search;
        if (seen.has(search)) continue;
        seen.add(search);
        await check(p, `${user}: ${search} (grid ${id}, first row)`, found);
      }
    }
    // The user monitor (the clerk gets the access-denied page) and the error
    // pages of a session.
    for (const [query, what] of [
      ["?usermon", "user monitor"],
      ["?nosuchword", "unknown request"],
      ["?fm=999", "form not found"],
      ["?compileerror", "compile errors"],
      ["?fm=2&rec=1&imgvw=207", "picture view"],
    ]) {
      await p.goto(app.base + query);
      await settle(p);
      await check(p, `${user}: ${what}`, found);
    }
    // The page Exit answers, kept while it is checked: its refresh to the
    // login page gets "204 No Content", which leaves the page as it is.
    await p.route((u) => u.pathname === "/demo/" && u.search === "", (route) => route.fulfill({ status: 204 }));
    await p.goto(app.base + "?logout");
    await p.waitForLoadState("networkidle").catch(() => {});
    assert.equal(await p.locator("#loginform").count(), 0, "the page after logout is checked, not the login");
    assert.equal(await p.locator("a[href='/demo/']").count(), 1, "the page after logout offers the login");
    await check(p, `${user}: after logout`, found);
    await p.unrouteAll({ behavior: "ignoreErrors" });
  } finally {
    await s.context.close();
  }
  return found;
}

function assertClean(t, found) {
  for (const c of found.counts) t.diagnostic(c);
  for (const [rule, n] of Object.entries(found.rules)) t.diagnostic(`in all: ${rule} ${n}`);
  for (const [rule, n] of Object.entries(found.forced)) t.diagnostic(`forced by the markup: ${rule} ${n}`);
  assert.deepEqual(found.lines, [], "critical, serious and moderate violations");
}

for (const user of ["admin", "clerk"]) {
  test(`${user}: no page of the demo holds a critical, serious or moderate violation`, { timeout: ms(240000) }, async (t) => {
    assertClean(t, await walk(user));
  });
}

test("the pages without a session hold no critical, serious or moderate violation", { timeout: ms(60000) }, async (t) => {
  const found = newFound();
  const { context, page } = await app.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    for (const [url, what] of [
      [new URL("/", app.base).href, "info page"],
      [new URL("/nosuchconnection/", app.base).href, "unknown connection"],
    ]) {
      await page.goto(url);
      await settle(page);
      await check(page, what, found);
    }
  } finally {
    await context.close();
  }
  assertClean(t, found);
});

// What a page opens over itself: the filter menu, the calendar, the
// picture's menu, a lookup box's list with its search, a message box, the
// errors of a refused save, the print menu and, on a phone, the sidebar.
test("the menus, pickers, lists and boxes a page opens hold no critical, serious or moderate violation", { timeout: ms(120000) }, async (t) => {
  const found = newFound();
  const s = await logIn(app, "admin");
  const p = s.page;
  const open = async (search) => {
    await p.goto(app.base + search);
    await settle(p);
  };
  try {
    await open("?fm=2");
    await p.click("#fltbn");
    await p.waitForSelector("#filters", { state: "visible" });
    await check(p, "filter menu", found);
    await open("?fm=2&rec=1");
    await p.click("button.editbn[onclick^='showCalendar']");
    await p.waitForSelector(".picker", { state: "visible" });
    await check(p, "calendar", found);
    await open("?fm=2&rec=1");
    await p.click("#f207");
    await p.waitForSelector(".ctlmenu", { state: "visible" });
    await check(p, "picture menu", found);
    await open("?fm=2&rec=1");
    await p.click("#f206 + button");
    await p.waitForSelector(".listsearch", { state: "visible" });
    await p.waitForLoadState("networkidle").catch(() => {});
    await check(p, "lookup list", found);
    await open("?fm=2&rec=1");
    await p.click("#btnInactive");
    await p.waitForSelector("dialog.msgbox[open]");
    await check(p, "message box", found);
    // Escape answers the question with No: nothing changes.
    await p.keyboard.press("Escape");
    await p.waitForSelector("dialog.msgbox[open]", { state: "detached" });
    await p.waitForLoadState("networkidle").catch(() => {});
    await open("?fm=2&rec=2");
    await p.fill("#f201", "");
    await p.press("#f201", "Tab");
    await Promise.all([p.waitForResponse((r) => r.url().endsWith("&post")), p.click("#okbn")]);
    await p.waitForSelector("#errs", { state: "visible" });
    await check(p, "refused save", found);
    await answerQuestions(p);
    await Promise.all([p.waitForURL((u) => u.search !== "?fm=2&rec=2"), p.click("#cancelbn")]);
  } finally {
    await s.context.close();
  }
  const phone = await logIn(app, "admin", { width: 390, height: 844 });
  try {
    await phone.page.goto(app.base + "?fm=2");
    await settle(phone.page);
    await phone.page.click("#menubn");
    // Checked once it has slid in, not while it moves.
    await phone.page.waitForFunction(() => {
      const s = getComputedStyle(document.getElementById("sidebar"));
      return s.visibility === "visible" && (s.transform === "none" || s.transform === "matrix(1, 0, 0, 1, 0, 0)");
    });
    await check(phone.page, "phone sidebar", found);
  } finally {
    await phone.context.close();
  }
  assertClean(t, found);
});
