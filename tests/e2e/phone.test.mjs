// The pages on a phone (390x844): a record wider than the screen keeps its
// design's layout and the page pans as one, its header and toolbar spanning
// the record; a list scrolled sideways keeps the column that names its rows
// in view; a tab strip wider than the screen scrolls to its chosen tab
// instead of cutting it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, logIn as logInAs, ms } from "./harness.mjs";

let app;
before(async () => { app = await startApp("phone"); });
after(async () => { if (app) await app.stop(); });

const PHONE = { width: 390, height: 844 };
const logIn = (user) => logInAs(app, user, PHONE);

test("admin: a customer's record keeps its layout and its header spans it", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2&rec=1");
    await page.waitForSelector("#datastate", { state: "attached" });
    const box = (sel) => page.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { left: r.left + scrollX, right: r.right + scrollX, width: r.width };
    }, sel);
    const frame = await box(".record > div");
    // The design's layout: the frame and the controls at their sizes.
    assert.equal(frame.width, 760);
    const name = await box("#f201");
    assert.deepEqual([name.left - frame.left, name.width], [130, 330]);
    // The page pans as one: the strip and the toolbar reach past the record.
    for (const sel of [".topbar", ".toolbar"]) {
      const b = await box(sel);
      assert.ok(b.left <= frame.left && b.right >= frame.right, `${sel} ${JSON.stringify(b)} spans ${JSON.stringify(frame)}`);
    }
    const pan = await page.evaluate(() => {
      scrollTo(document.documentElement.scrollWidth, 0);
      const t = document.querySelector(".topbar").getBoundingClientRect();
      return { x: scrollX, right: t.right, view: innerWidth };
    });
    assert.ok(pan.x > 0, "the page pans sideways");
    assert.ok(pan.right >= pan.view, "the header is still over the record: " + JSON.stringify(pan));
    // The page control's tabs are all whole inside their strip.
    const cut = await page.evaluate(() => {
      const strip = document.querySelector("#pcMore .tabsheets");
      const s = strip.getBoundingClientRect();
      return Array.from(strip.children).filter((t) => {
        const r = t.getBoundingClientRect();
        return r.width > 0 && (r.right > s.right + 0.5 || r.left < s.left - 0.5);
      }).map((t) => t.textContent);
    });
    assert.deepEqual(cut, []);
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
      };
    });
    assert.ok(seen.overflow && seen.scrolled, JSON.stringify(seen));
    assert.equal(seen.header, "Name");
    assert.ok(Math.abs(seen.left) < 1, "the Name cell stands at the list's left edge: " + seen.left);
    assert.ok(seen.visible, "nothing covers it: " + seen.text);
  } finally {
    await context.close();
  }
});

test("admin: the tab bar scrolls to its chosen last tab", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?usermon");
    await page.waitForSelector(".tabs .sel");
    const tabs = await page.evaluate(() => {
      const strip = document.querySelector(".topbar .tabs");
      const s = strip.getBoundingClientRect();
      const sel = strip.querySelector(".sel").getBoundingClientRect();
      return {
        scrolls: strip.scrollWidth > strip.clientWidth,
        overflow: getComputedStyle(strip).overflowX,
        whole: sel.left >= s.left - 0.5 && sel.right <= s.right + 0.5,
        page: document.documentElement.scrollWidth,
      };
    });
    assert.ok(tabs.scrolls, "four tabs are wider than a phone");
    assert.equal(tabs.overflow, "auto");
    assert.ok(tabs.whole, "the chosen tab is shown whole");
    assert.equal(tabs.page, 390, "the strip scrolls, not the page");
  } finally {
    await context.close();
  }
});
