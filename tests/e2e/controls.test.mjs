// The controls of a record page in Chromium: the fixture form rendered by
// kxcontrolpage into editform.html of the running server's html folder (as
// the clerks' role sees record 1, its group box disabled and one counter
// hidden). Boxes stand at their design bounds, fonts are as designed, the
// hidden, disabled and read-only states hold, a fixed list opens under its
// input and choosing writes the item and fires change, the pickers write
// the server's date and time formats, tabs switch and the picture and file
// menus offer only what the markup allows.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cacheEmptied, env, startApp } from "./harness.mjs";

let app;
let bounds;
let page;

before(async () => {
  app = await startApp("controls");
  // The page's pictures go into the server's cache folder, once the server
  // has emptied it.
  await cacheEmptied(app);
  const out = execFileSync(env("KXCONTROLPAGE"), [app.dir, "controls-fixture.html"], {
    env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" },
    encoding: "utf8",
  });
  bounds = out.trim().split("\n").map((l) => JSON.parse(l));
  ({ page } = await app.newPage({ viewport: { width: 1400, height: 1000 } }));
  await page.goto(new URL("/html/controls-fixture.html", app.base).href);
  await page.waitForLoadState("load");
  await page.evaluate(() => {
    window.changes = [];
    document.addEventListener("change", (e) => window.changes.push([e.target.id, e.target.value]));
  });
});
after(async () => { if (app) await app.stop(); });

test("every shown control stands at its design bounds", async () => {
  const boxes = await page.evaluate((list) => {
    const box = (el, origin) => {
      const r = el.getBoundingClientRect();
      return { left: r.left - origin.left, top: r.top - origin.top, width: r.width, height: r.height };
    };
    return list.map((b) => {
      let el = document.getElementById(b.id);
      if (!el) return { id: b.id, missing: true };
      if (el.type === "checkbox") el = el.parentElement; // the span holds box and caption
      if (el.offsetParent === null && getComputedStyle(el).position !== "fixed") return { id: b.id, hidden: true };
      const container = b.in ? document.getElementById(b.in) : document.querySelector(".record");
      const origin = container.getBoundingClientRect();
      const res = { id: b.id, kind: el.className, self: box(el, origin) };
      const next = el.nextElementSibling;
      if (next && next.tagName === "BUTTON") {
        res.button = box(next, origin);
        res.square = next.classList.contains("editbn");
      }
      return res;
    });
  }, bounds);
  const near = (a, b) => Math.abs(a - b) <= 1;
  const checked = new Set();
  for (let i = 0; i < bounds.length; i++) {
    const d = bounds[i];
    const b = boxes[i];
    if (b.missing || b.hidden) continue;
    checked.add(d.id);
    const listBox = /\b(cbx|fcbx)\b/.test(b.kind);
    const width = listBox ? d.width - 18 : d.width;
    assert.ok(near(b.self.left, d.left) && near(b.self.top, d.top),
      `${d.id} at ${b.self.left},${b.self.top}, designed ${d.left},${d.top}`);
    if (d.sized)
      assert.ok(near(b.self.width, width) && near(b.self.height, d.height),
        `${d.id} is ${b.self.width}x${b.self.height}, designed ${width}x${d.height}`);
    if (listBox && b.button)
      assert.ok(near(b.button.left, d.left + d.width - 18) && near(b.button.width, 18), `${d.id} list button`);
    if (/\blcbx\b/.test(b.kind) && b.button)
      assert.ok(near(b.button.left, d.left + d.width) && near(b.button.width, 18), `${d.id} lookup button`);
    if (b.square) {
      const gap = d.id === "f225" ? 2 : 0;
      assert.ok(near(b.button.left, d.left + d.width + gap) && near(b.button.width, d.height) &&
        near(b.button.height, d.height), `${d.id} square button at ${b.button.left}`);
    }
  }
  for (const id of ["Label1", "f201", "f205", "f208", "f210", "f211", "f212", "f216", "f217", "f219",
    "f221", "f222", "f225", "Shape1", "imgFit", "bnCaption", "Chart1", "pgrid9", "GroupBox1", "f230",
    "f231", "PageControl1", "f240"])
    assert.ok(checked.has(id), `${id} was not checked`);
  // The placeholders of what the role may not see keep the design bounds.
  const dummies = await page.evaluate(() => {
    const o = document.querySelector(".record").getBoundingClientRect();
    return [...document.querySelectorAll(".record .dummy")].map((d) => {
      const r = d.getBoundingClientRect();
      return [r.left - o.left, r.top - o.top, r.width, r.height];
    });
  });
  assert.equal(dummies.length, 2);
  assert.ok(dummies.some((d) => near(d[0], 100) && near(d[1], 40) && near(d[2], 180) && near(d[3], 25)), "edSecret's box");
  assert.ok(dummies.some((d) => near(d[0], 300) && near(d[1], 14)), "lblTotal's box");
});

test("fonts are as designed and inputs take their class's font", async () => {
  const f = await page.evaluate(() => {
    const st = (id) => {
      const s = getComputedStyle(document.getElementById(id));
      return { family: s.fontFamily, size: s.fontSize, weight: s.fontWeight, color: s.color, wrap: s.whiteSpace };
    };
    return { label: st("Label1"), edit: st("f201"), plain: st("f203"), body: getComputedStyle(document.body).fontSize };
  });
  assert.match(f.label.family, /Verdana/);
  assert.equal(f.label.size, "14px");
  assert.equal(f.label.weight, "700");
  assert.equal(f.label.color, "rgb(255, 0, 0)");
  assert.equal(f.label.wrap, "nowrap");
  assert.match(f.edit.family, /Verdana/);
  assert.equal(f.edit.size, "14px");
  assert.equal(f.edit.weight, "400");
  assert.equal(f.plain.size, f.body);
});

test("hidden, disabled and read-only states hold", async () => {
  const s = await page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      secret: $("f202"),
      dummies: document.querySelectorAll(".record .dummy").length,
      hiddenCounter: getComputedStyle($("f214")).display,
      frozenEdit: $("f230").disabled,
      frozenBox: $("f231").disabled,
      frozenClock: $("f232").nextElementSibling.disabled,
      locked: $("f203").readOnly,
      lockedChange: $("f203").hasAttribute("onchange"),
      editable: $("f201").readOnly,
      hiddenSheet: $("TabSheet2"),
      hiddenTab: getComputedStyle(document.querySelectorAll("#PageControl1 .tabsheets span")[1]).display,
    };
  });
  assert.equal(s.secret, null);
  assert.equal(s.dummies, 2); // the clerks see neither the secret edit nor the total label
  assert.equal(s.hiddenCounter, "none");
  assert.equal(s.frozenEdit, true);
  assert.equal(s.frozenBox, true);
  assert.equal(s.frozenClock, true);
  assert.equal(s.locked, true);
  assert.equal(s.lockedChange, false);
  assert.equal(s.editable, false);
  assert.equal(s.hiddenSheet, null);
  assert.equal(s.hiddenTab, "none");
});

test("a fixed list opens under its input; choosing writes the item and fires change", async () => {
  await page.evaluate(() => { window.changes = []; });
  await page.click("#f219");
  const placed = await page.evaluate(() => {
    const i = document.getElementById("f219").getBoundingClientRect();
    const l = document.getElementById("f219l");
    const r = l.getBoundingClientRect();
    return { visible: getComputedStyle(l).visibility, dl: r.left - i.left, dt: r.top - i.bottom, sel: l.querySelector("tr.sel td").textContent };
  });
  assert.equal(placed.visible, "visible");
  assert.ok(Math.abs(placed.dl) <= 1 && Math.abs(placed.dt) <= 1, `list at ${placed.dl},${placed.dt}`);
  assert.equal(placed.sel, "Green");
  await page.click("#f219l tr:nth-child(3) td");
  assert.equal(await page.inputValue("#f219"), "Blue & <i>[x]");
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("f219l")).visibility), "hidden");
  assert.deepEqual(await page.evaluate(() => window.changes), [["f219", "Blue & <i>[x]"]]);

  // By keys on a combo box that also takes typing: down opens, down moves,
  // Enter chooses; Escape closes without a change.
  await page.evaluate(() => { window.changes = []; });
  await page.focus("#f220");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("f220l")).visibility), "visible");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  assert.equal(await page.inputValue("#f220"), "Large");
  assert.deepEqual(await page.evaluate(() => window.changes), [["f220", "Large"]]);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("f220l")).visibility), "hidden");
  assert.equal(await page.inputValue("#f220"), "Large");
  // The empty item writes the empty text.
  await page.click("#f220 + button");
  await page.click("#f220l td[empty]");
  assert.equal(await page.inputValue("#f220"), "");
});

test("the pickers write the server's date and time formats", async () => {
  await page.evaluate(() => { window.changes = []; });
  await page.fill("#f208", "01.03.2024");
  await page.click("#f208 + button");
  await page.waitForSelector(".picker.calendar");
  assert.equal(await page.textContent(".picker .title"), "March 2024");
  await page.click(".picker td.day[data-day='15']");
  assert.equal(await page.inputValue("#f208"), "15.03.2024");
  assert.equal(await page.locator(".picker").count(), 0);

  await page.fill("#f210", "");
  await page.click("#f210 + button");
  await page.waitForSelector(".picker.timepicker");
  await page.selectOption(".picker select.hh", "14");
  await page.selectOption(".picker select.nn", "30");
  await page.selectOption(".picker select.ss", "0");
  await page.click(".picker button.ok");
  assert.equal(await page.inputValue("#f210"), "14:30:00");
  // Each picker fired change on its input with the value it wrote.
  const last = await page.evaluate(() => Object.fromEntries(window.changes.filter((c) => /^f\d+$/.test(c[0]))));
  assert.equal(last.f208, "15.03.2024");
  assert.equal(last.f210, "14:30:00");
});

test("tabs switch in the page", async () => {
  await page.click("#PageControl1 .tabsheets span:nth-child(3)");
  const s = await page.evaluate(() => ({
    first: getComputedStyle(document.getElementById("TabSheet1")).display,
    third: getComputedStyle(document.getElementById("TabSheet3")).display,
    sel: [...document.querySelectorAll("#PageControl1 .tabsheets span")].map((x) => x.classList.contains("sel")),
    index: document.getElementById("PageControl1").dataset.tabindex,
  }));
  assert.equal(s.first, "none");
  assert.notEqual(s.third, "none");
  assert.deepEqual(s.sel, [false, false, true]);
  assert.equal(s.index, "2");
});

test("picture and file menus offer only what the control allows", async () => {
  const entries = async (selector) => {
    await page.click(selector);
    const list = await page.evaluate(() => [...document.querySelectorAll(".ctlmenu button")].map((b) => b.dataset.action));
    await page.keyboard.press("Escape");
    return list;
  };
  assert.deepEqual(await entries("#f222"), ["view", "upload", "clear"]);
  assert.deepEqual(await entries("#f224"), ["view", "clear"]); // a link: no upload
  assert.deepEqual(await entries("#f225 + button"), ["upload", "download", "clear"]);
  await page.click("#f222");
  const got = await page.evaluate(() => new Promise((resolve) => {
    document.addEventListener("controlcommand", (e) => resolve(e.detail), { once: true });
    document.querySelector(".ctlmenu button[data-action=view]").click();
  }));
  assert.deepEqual(got, { action: "view", id: 222 });
});
