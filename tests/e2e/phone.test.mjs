// The pages on a phone (390x844): every record of the demo fits the screen
// (nothing to pan sideways): its controls stand in one column in their tab
// order, each label above its field, grids and pictures at the screen's
// width with a scroll of their own; the record page has the menu button,
// whose sidebar takes the focus and closes with Escape; what a finger taps
// is at least 24 by 24 pixels; a list scrolled sideways keeps the column
// that names its rows in view; a tab strip wider than the screen scrolls to
// its chosen tab instead of cutting it; the user monitor's rows scroll in a
// box the keyboard reaches.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, logIn as logInAs, ms } from "./harness.mjs";

let app;
before(async () => { app = await startApp("phone"); });
after(async () => { if (app) await app.stop(); });

const PHONE = { width: 390, height: 844 };
const logIn = (user) => logInAs(app, user, PHONE);

// Opens a page and waits for it and its pictures (the record has flowed
// by then: the page's scripts run before the load).
async function open(page, search) {
  const reply = await page.goto(app.base + search);
  assert.equal(reply.status(), 200, search);
}

// How the page shown sits on the screen: how far it reaches past the
// screen's right edge, and what stands outside the screen or the record.
const fit = (page) => page.evaluate(() => {
  const view = document.documentElement.clientWidth;
  const out = [];
  const record = document.querySelector(".record");
  const inside = (el) => {
    const r = el.getBoundingClientRect();
    return r.width === 0 || (r.left >= -0.5 && r.right <= view + 0.5);
  };
  for (const el of document.querySelectorAll(".record input:not([type=hidden]), .record textarea, .record button, .record img, .record .grid, .record .pages, .record span[id]"))
    if (el.offsetParent !== null && !el.closest(".grid table") && !inside(el)) out.push(el.id || el.className || el.tagName);
  return {
    pan: document.documentElement.scrollWidth - view,
    flow: !!record && record.classList.contains("flow"),
    out,
  };
});

// The first records of every list the admin reaches, and every customer.
async function demoRecords(page) {
  const found = [];
  for (const [form, pages] of [[1, 1], [2, 3], [4, 1]]) {
    for (let pg = 1; pg <= pages; pg++) {
      await open(page, `?fm=${form}&pg=${pg}`);
      found.push(...await page.$$eval(".data tbody td:first-child a[href]", (as) => as.map((a) => a.getAttribute("href"))));
    }
  }
  return found;
}

test("records: no record of the demo pans sideways on a phone (admin)", { timeout: ms(400000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    const records = await demoRecords(page);
    assert.ok(records.length >= 45 + 6, records.length + " records");
    // The sales overview (a form with one record) and an order line.
    records.push("?fm=5&rec=1", "?fm=2&rec=1&tbl=3&row=1");
    const bad = [];
    for (const search of records) {
      // Pictures have their sizes in the page: the layout is whole once the
      // page's scripts have run.
      const reply = await page.goto(app.base + search, { waitUntil: "domcontentloaded" });
      assert.equal(reply.status(), 200, search);
      await page.waitForSelector("#datastate", { state: "attached" });
      const f = await fit(page);
      if (f.pan > 0 || !f.flow || f.out.length) bad.push(`${search}: ${JSON.stringify(f)}`);
    }
    assert.deepEqual(bad, []);
  } finally {
    await context.close();
  }
});

test("admin: a customer on a phone stands in one column, labels above their fields", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await open(page, "?fm=2&rec=1");
    const layout = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      const label = (id) => document.getElementById(document.getElementById(id).getAttribute("aria-labelledby")).getBoundingClientRect();
      const record = document.querySelector(".record").getBoundingClientRect();
      const fields = ["f201", "f202", "f204", "f206", "f205", "f203", "f207", "f208", "btnInactive", "t3", "pcMore"];
      return {
        // Top to bottom in the tab order.
        tops: fields.map((id) => Math.round(box(id).top)),
        labelAbove: ["f201", "f202", "f206", "f205", "f203"].map((id) => label(id).bottom <= box(id).top + 1 && Math.abs(label(id).left - box(id).left) < 2),
        nameWidth: box("f201").width,
        grid: { left: box("t3").left - record.left, width: box("t3").width, record: record.width,
          scrolls: document.getElementById("t3").scrollWidth > document.getElementById("t3").clientWidth },
        photo: box("f207").width <= record.width + 0.5,
      };
    });
    const sorted = layout.tops.slice().sort((a, b) => a - b);
    assert.deepEqual(layout.tops, sorted, "one column in the tab order: " + layout.tops.join(" "));
    assert.deepEqual(layout.labelAbove, [true, true, true, true, true], "each label above its field");
    assert.ok(layout.nameWidth > 300, "a text box takes the width: " + layout.nameWidth);
    assert.ok(Math.abs(layout.grid.left) < 1 && Math.abs(layout.grid.width - layout.grid.record) < 1, JSON.stringify(layout.grid));
    assert.ok(layout.grid.scrolls, "the grid scrolls its columns itself");
    assert.ok(layout.photo, "the picture fits");
    // The tab order is the page's order: Tab walks down the column.
    await page.focus("#f201");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "f202");
    // A wide window brings the design back.
    await page.setViewportSize({ width: 1366, height: 850 });
    await page.waitForFunction(() => !document.querySelector(".record").classList.contains("flow"));
    assert.equal(await page.evaluate(() => document.getElementById("f201").getBoundingClientRect().width), 330);
  } finally {
    await context.close();
  }
});

test("admin: a record page has the menu button; its sidebar takes the focus and Escape closes it", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    for (const search of ["?fm=1&rec=1", "?fm=2&rec=1"]) {
      await open(page, search);
      assert.equal(await page.locator("#menubn").count(), 1, search);
    }
    assert.equal(await page.getAttribute("#menubn", "aria-expanded"), "false");
    await page.focus("#menubn");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.activeElement && !!document.activeElement.closest("#sidebar"));
    assert.equal(await page.getAttribute("#menubn", "aria-expanded"), "true");
    // The arrow keys move in its menu.
    const first = await page.evaluate(() => document.activeElement.textContent);
    await page.keyboard.press("ArrowDown");
    assert.notEqual(await page.evaluate(() => document.activeElement.textContent), first);
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => document.activeElement.id), "menubn");
    assert.equal(await page.getAttribute("#menubn", "aria-expanded"), "false");
    assert.equal(await page.evaluate(() => document.body.classList.contains("sidebar-open")), false);
    // An order line's page too.
    await open(page, "?fm=2&rec=1&tbl=3&row=1");
    assert.equal(await page.locator("#menubn").count(), 1);
  } finally {
    await context.close();
  }
});

test("admin: what a finger taps on a phone is 24 by 24 pixels at least", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    const small = [];
    for (const search of ["?fm=2&rec=1", "?fm=2", "?fm=1&rec=1", "?fm=2&rec=1&tbl=3&row=1", "?rp=10"]) {
      await open(page, search);
      small.push(...await page.evaluate((s) => {
        const targets = document.querySelectorAll(
          ".record input:not([type=hidden]), .record button, .record img[tabindex], .record [role=tab], " +
          ".data td:first-child a, .data td:first-child img, .toolbar button, .pages button, " +
          ".filter-item input:not([type=hidden]), .filter-item button");
        const out = [];
        for (const el of targets) {
          if (el.offsetParent === null || el.closest("[style*='display: none'], [style*='display:none']")) continue;
          const r = (el.tagName === "A" ? el.querySelector("img") || el : el).getBoundingClientRect();
          if (r.width < 24 || r.height < 24) out.push(`${s}: ${el.id || el.className || el.tagName} ${Math.round(r.width)}x${Math.round(r.height)}`);
        }
        return out;
      }, search));
    }
    assert.deepEqual(small, []);
  } finally {
    await context.close();
  }
});

test("admin: a list scrolled sideways keeps its Name column in view", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2");
    await page.waitForSelector(".data table");
    const seen = await page.evaluate(() => {
      const data = document.querySelector(".data");
      const overflow = data.scrollWidth > data.clientWidth;
      data.scrollLeft = data.scrollWidth;
      const d = data.getBoundingClientRect();
      const th = document.querySelector(".data thead th:nth-child(2)");
      const td = document.querySelector(".data tbody tr:first-child td:nth-child(2)");
      const r = td.getBoundingClientRect();
      const top = document.elementFromPoint(r.left + 4, r.top + r.height / 2);
      return {
        overflow, scrolled: data.scrollLeft > 0, header: th.textContent,
        left: r.left - d.left, visible: td.contains(top), text: td.textContent,
        pan: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      };
    });
    assert.ok(seen.overflow && seen.scrolled, JSON.stringify(seen));
    assert.equal(seen.header, "Name");
    assert.ok(Math.abs(seen.left) < 1, "the Name cell stands at the list's left edge: " + seen.left);
    assert.ok(seen.visible, "nothing covers it: " + seen.text);
    assert.equal(seen.pan, 0, "the list scrolls, not the page");
  } finally {
    await context.close();
  }
});

test("admin: the tab bar scrolls to its chosen last tab; the user monitor scrolls in a box of its own", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?usermon");
    await page.waitForSelector(".tabs .sel");
    const tabs = await page.evaluate(() => {
      const strip = document.querySelector(".topbar .tabs");
      const s = strip.getBoundingClientRect();
      const sel = strip.querySelector(".sel").getBoundingClientRect();
      const box = document.querySelector("main .data");
      return {
        scrolls: strip.scrollWidth > strip.clientWidth,
        overflow: getComputedStyle(strip).overflowX,
        whole: sel.left >= s.left - 0.5 && sel.right <= s.right + 0.5,
        page: document.documentElement.scrollWidth,
        region: [box.getAttribute("role"), box.tabIndex, box.getAttribute("aria-labelledby")],
        boxScrolls: box.scrollWidth > box.clientWidth,
      };
    });
    assert.ok(tabs.scrolls, "four tabs are wider than a phone");
    assert.equal(tabs.overflow, "auto");
    assert.ok(tabs.whole, "the chosen tab is shown whole");
    assert.equal(tabs.page, 390, "the strip scrolls, not the page");
    assert.deepEqual(tabs.region, ["region", 0, "pagetitle"]);
    assert.equal(await page.textContent("#pagetitle"), "User monitor");
  } finally {
    await context.close();
  }
});

// The user monitor on a phone is wider than the screen: its box scrolls
// sideways, and its frame shades the side where columns are hidden, as
// some browsers show no scrollbar until it scrolls; on a wide screen,
// where every column shows, no side is shaded.
for (const [screen, viewport, hidden] of [["a phone", PHONE, true], ["a wide screen", { width: 1366, height: 850 }, false]]) {
  test(`admin: the user monitor on ${screen} shades the sides where columns are hidden`, { timeout: ms(60000) }, async () => {
    const { context, page } = await logInAs(app, "admin", viewport);
    try {
      await page.goto(app.base + "?usermon");
      await page.waitForLoadState("load");
      const sides = () => page.evaluate(() => {
        const frame = document.querySelector(".scrollframe");
        const box = frame.querySelector(".data");
        const b = box.getBoundingClientRect();
        const type = [...box.querySelectorAll("thead th")].pop().getBoundingClientRect();
        return {
          left: getComputedStyle(frame, "::before").visibility === "visible",
          right: getComputedStyle(frame, "::after").visibility === "visible",
          lastColumnShown: type.right <= b.right + 0.5,
        };
      });
      if (!hidden) {
        assert.deepEqual(await sides(), { left: false, right: false, lastColumnShown: true });
        return;
      }
      assert.deepEqual(await sides(), { left: false, right: true, lastColumnShown: false });
      await page.evaluate(() => {
        const box = document.querySelector(".scrollframe > .data");
        box.scrollLeft = box.scrollWidth;
      });
      await page.waitForFunction(() => document.querySelector(".scrollframe").classList.contains("more-left"));
      assert.deepEqual(await sides(), { left: true, right: false, lastColumnShown: true });
    } finally {
      await context.close();
    }
  });
}
