// The demo as a person walks it, in Chromium, as admin and as clerk: every
// tab, every sidebar entry, the first record of every list (form lists,
// report rows, sub-form and query grids), a new record, the filter page and
// the saved filters, then Exit. On every page no request fails that the
// walk did not ask to fail, no picture is broken, no script raises, every
// tab of a page control reads (its caption's colour unlike its background),
// no label runs into the control beside it; after Exit the login form shows.
// Each page is kept as a full-page picture in the build folder
// (tests/e2e-screenshots/walk), for a person to look at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, logIn, env, ms, answerQuestions } from "./harness.mjs";

let app;
let shots;
before(async () => {
  app = await startApp("walk");
  shots = path.join(path.dirname(env("KX_TEST_TMP")), "e2e-screenshots", "walk");
  fs.mkdirSync(shots, { recursive: true });
});
after(async () => { if (app) await app.stop(); });

// What goes wrong on a page without the user asking for it: failed
// requests, script errors, messages the console reports as errors.
function watch(page) {
  const problems = [];
  page.on("response", (r) => {
    if (r.status() >= 400) problems.push(`${r.status()} ${r.request().method()} ${r.url()}`);
  });
  page.on("requestfailed", (r) => {
    // A page left while its pictures still load cancels them: no fault.
    if (r.failure() && r.failure().errorText === "net::ERR_ABORTED") return;
    problems.push(`failed ${r.url()}: ${r.failure() && r.failure().errorText}`);
  });
  page.on("pageerror", (e) => problems.push(`script error: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  return problems;
}

// A redirect page sends the browser on after a second: the page the walk
// looks at is the one it leads to.
async function settle(page) {
  await page.waitForLoadState("load");
  for (let i = 0; i < 3; ++i) {
    const from = page.url();
    // A count while the page goes away counts as a redirect on its way.
    if ((await page.locator("meta[http-equiv=refresh]").count().catch(() => 1)) === 0) return;
    await page.waitForURL((u) => u.href !== from, { waitUntil: "load", timeout: ms(15000) });
  }
}

// Pictures that did not load (the broken-picture glyph a person sees).
function brokenPictures(page) {
  return page.evaluate(() => [...document.images]
    .filter((i) => i.getAttribute("src") && i.complete && i.naturalWidth === 0)
    .map((i) => i.getAttribute("src")));
}

// The contrast of a tab caption with what is behind it (WCAG's ratio).
function tabContrasts(page) {
  return page.evaluate(() => {
    const rgb = (s) => {
      const m = /rgba?\(([^)]+)\)/.exec(s);
      if (!m) return [0, 0, 0, 0];
      const p = m[1].split(",").map((x) => parseFloat(x));
      return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
    };
    const background = (el) => {
      for (let e = el; e; e = e.parentElement) {
        const c = rgb(getComputedStyle(e).backgroundColor);
        if (c[3] > 0.5) return c;
      }
      return [255, 255, 255, 1];
    };
    const lum = (c) => {
      const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
    };
    return [...document.querySelectorAll(".pages .tabsheets > span")]
      .filter((s) => s.offsetParent !== null)
      .map((s) => {
        const a = lum(rgb(getComputedStyle(s).color)), b = lum(background(s));
        return { text: s.textContent, sel: s.classList.contains("sel"),
          ratio: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) };
      });
  });
}

// Labels that reach into a control beside them.
function labelOverlaps(page) {
  return page.evaluate(() => {
    const out = [];
    const boxes = [...document.querySelectorAll(".record input:not([type=hidden]), .record textarea, .record button, .record .checkbox, .record img, .record .grid")]
      .filter((e) => e.offsetParent !== null)
      .map((e) => ({ e, r: e.getBoundingClientRect() }));
    for (const l of document.querySelectorAll(".record span[id]")) {
      if (l.classList.contains("checkbox") || l.style.position !== "absolute" || l.offsetParent === null) continue;
      const a = l.getBoundingClientRect();
      for (const { e, r } of boxes) {
        if (l.contains(e) || e.contains(l)) continue;
        const w = Math.min(a.right, r.right) - Math.max(a.left, r.left);
        const h = Math.min(a.bottom, r.bottom) - Math.max(a.top, r.top);
        if (w > 1 && h > 1) out.push(`${l.id} "${l.textContent}" over ${e.tagName}#${e.id || e.className}`);
      }
    }
    return out;
  });
}

// Where a page leads: its tabs and sidebar entries, the first record of its
// list (or of its report's rows), its filter menu's entries.
function linksOf(page) {
  return page.evaluate(() => {
    const hrefs = (sel) => [...document.querySelectorAll(sel)].map((a) => a.getAttribute("href"));
    return {
      nav: hrefs(".tabs a[href], .menu a[href]"),
      first: hrefs(".data tbody tr:first-child a[href]").slice(0, 1),
      filters: hrefs("#filters a[href]"),
    };
  });
}

const slug = (search) => search.replace(/^\?/, "").replace(/[^a-z0-9]+/gi, "-") || "start";

async function walk(user) {
  // The user's pictures of an earlier walk go; the other user's walk may
  // run beside this one (ctest runs each user's part as a test of its own).
  for (const f of fs.readdirSync(shots)) if (f.startsWith(`${user}-`)) fs.rmSync(path.join(shots, f), { force: true });
  const { context, page } = await logIn(app, user);
  const problems = watch(page);
  const seen = new Set();
  const report = [];
  let n = 0;
  await answerQuestions(page);

  // Looks at the page shown now: pictures, tabs, labels, a picture of it.
  async function look(what) {
    await settle(page);
    const search = new URL(page.url()).search;
    const name = `${user}-${String(++n).padStart(2, "0")}-${slug(search)}`;
    for (const src of await brokenPictures(page)) report.push(`${what}: broken picture ${src}`);
    for (const o of await labelOverlaps(page)) report.push(`${what}: label ${o}`);
    await page.screenshot({ path: path.join(shots, name + ".png"), fullPage: true });
    // Every tab of every page control, each one selected in turn.
    const tabs = page.locator(".pages .tabsheets > span");
    for (let i = 0; i < (await tabs.count()); ++i) {
      if (!(await tabs.nth(i).isVisible())) continue;
      await tabs.nth(i).click();
      await page.waitForFunction((k) => document.querySelectorAll(".pages .tabsheets > span")[k].classList.contains("sel"), i);
      for (const t of await tabContrasts(page))
        if (t.ratio < 3) report.push(`${what}: tab "${t.text}"${t.sel ? " (selected)" : ""} contrast ${t.ratio.toFixed(2)}`);
      for (const o of await labelOverlaps(page)) report.push(`${what}, tab ${i}: label ${o}`);
      await page.screenshot({ path: path.join(shots, `${name}-tab${i}.png`), fullPage: true });
    }
    return search;
  }

  async function visit(href) {
    const url = new URL(href, page.url());
    if (seen.has(url.search)) return null;
    seen.add(url.search);
    await page.goto(url.href);
    const search = await look(url.search);
    seen.add(search);
    return search;
  }

  // The first row of each grid of a record page, opened as the grid
  // opens it (a sub-form row's page, or a query row's record).
  async function firstGridRows(search) {
    const open = async () => {
      await page.goto(new URL(search, page.url()).href);
      await settle(page);
    };
    await open();
    const grids = await page.evaluate(() =>
      [...document.querySelectorAll("div.grid")].filter((g) => g.querySelector("tbody tr:first-child img.edit")).map((g) => g.id));
    for (const [i, id] of grids.entries()) {
      if (i > 0) await open();
      await Promise.all([
        page.waitForURL((u) => u.search !== search, { timeout: ms(20000) }),
        page.click(`#${id} tbody tr:first-child img.edit`),
      ]);
      seen.add(await look(`${search} grid ${id}, first row`));
    }
  }

  const queue = [new URL(page.url()).search];
  const records = [];
  while (queue.length) {
    const href = queue.shift();
    const search = await visit(href);
    if (search === null) continue;
    if (await page.locator("#datastate").count()) records.push(search);
    const l = await linksOf(page);
    queue.push(...l.nav, ...l.first, ...l.filters);
  }
  for (const r of records) await firstGridRows(r);

  // A new record, as the list's add button opens it, and its cancel.
  await page.goto(app.base + "?fm=2");
  await settle(page);
  if (await page.locator("#addbn").count()) {
    await Promise.all([
      page.waitForURL((u) => /^\?fm=2&rec=\d+$/.test(u.search), { timeout: ms(20000) }),
      page.click("#addbn"),
    ]);
    await look("a new customer");
    await Promise.all([
      page.waitForURL((u) => u.search === "?fm=2", { timeout: ms(20000) }),
      page.click("#cancelbn"),
    ]);
  }

  // Exit: the login form, not an empty page.
  await page.click(".user-block a[href='?logout']");
  await page.waitForSelector("#loginform input[name=user]", { timeout: ms(20000) });
  await page.screenshot({ path: path.join(shots, `${user}-${String(++n).padStart(2, "0")}-logout.png`), fullPage: true });
  await context.close();
  return { problems, report, seen };
}

for (const user of ["admin", "clerk"]) {
  test(`${user}: every page of the demo shows whole and clean`, { timeout: ms(280000) }, async () => {
    const { problems, report, seen } = await walk(user);
    assert.deepEqual(problems, [], "requests, scripts and the console");
    assert.deepEqual(report, [], "pictures, tabs and labels");
    // The walk reached the pages a role has.
    const must = user === "admin"
      ? ["?fm=2", "?fm=4", "?fm=1", "?fm=5&rec=1", "?rp=1", "?rp=10", "?fm=2&rec=1", "?fm=2&flt=2"]
      : ["?fm=2", "?fm=4", "?fm=2&rec=1", "?fm=2&flt=2"];
    for (const s of must) assert.ok(seen.has(s), `${s} was visited: ${[...seen].join(" ")}`);
  });
}
