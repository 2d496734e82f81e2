// The keyboard alone on a customer's record: Tab reaches every visible,
// enabled field in the design's order (Name first, the picture and the file
// where their TabOrder puts them, each field's own button right after it);
// the tab strip is one stop whose arrow keys choose a sheet, which the
// server keeps; Enter on a grid row's icon opens the row; the record is
// saved from the toolbar with Enter; a message box closes with Escape; a
// check box shows its focus.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, logIn as logInAs, ms, openRecord } from "./harness.mjs";

let app;
before(async () => { app = await startApp("keyboard"); });
after(async () => { if (app) await app.stop(); });

const logIn = (user) => logInAs(app, user);

const openCustomer = (page, id) => openRecord(app, page, 2, id);

// What has the focus: an id, else the element's kind and class.
const focused = (page) => page.evaluate(() => {
  const e = document.activeElement;
  if (!e || e === document.body) return "body";
  if (e.id) return "#" + e.id;
  const tab = e.getAttribute("role") === "tab" ? "tab:" + e.textContent : "";
  return tab || e.tagName.toLowerCase() + (e.className ? "." + e.className.split(" ")[0] : "") +
    (e.closest(".record") ? "" : "@page");
});

// The stops Tab visits from the top of the page until it leaves the
// record (at most Limit presses).
async function tabWalk(page, limit = 80) {
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const seen = [];
  let inRecord = false;
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press("Tab");
    const here = await focused(page);
    const isIn = await page.evaluate(() => !!document.activeElement.closest(".record"));
    if (inRecord && !isIn) break;
    inRecord = inRecord || isIn;
    if (isIn) seen.push(here);
  }
  return seen;
}

// The customer's fields in the design's tab order (Name 201, Since 202,
// Active 204, City 206, Credit limit 205, Notes 203, Photo 207, Contract
// 208), then the button, the order grid and the page control. The clerk
// does not see the credit limit.
const ALL_FIELDS = ["#f201", "#f202", "#f204", "#f206", "#f205", "#f203", "#f207", "#f208"];

for (const [user, hidden] of [["admin", []], ["clerk", ["#f205"]]]) {
  test(`${user}: Tab reaches every field of a customer in the design's order`, { timeout: ms(90000) }, async () => {
    const { context, page } = await logIn(user);
    const FIELDS = ALL_FIELDS.filter((f) => !hidden.includes(f));
    try {
      await openCustomer(page, 1);
      const stops = await tabWalk(page);
      // Every visible, enabled field of the page is in the walk...
      const fields = await page.evaluate(() => Array.from(document.querySelectorAll(".record [id^=f]"))
        .filter((e) => /^f\d+$/.test(e.id) && !e.disabled && !e.closest("[disabled]") &&
          e.offsetParent !== null && e.type !== "hidden")
        .map((e) => "#" + e.id));
      assert.deepEqual(fields.slice().sort(), FIELDS.slice().sort());
      // ...once each, in the design's order, Name first.
      assert.deepEqual(stops.filter((s) => FIELDS.includes(s)), FIELDS);
      assert.equal(stops[0], "#f201", "Name is the first stop of the record");
      // A field's own button follows it at once.
      assert.equal(stops[stops.indexOf("#f202") + 1], "button.editbn", "the calendar follows Since");
      assert.equal(stops[stops.indexOf("#f208") + 1], "button.editbn", "the file menu follows Contract");
      // Then the button, the grid's row icons, the chosen tab of the strip.
      const after = stops.slice(stops.indexOf("#f208") + 2);
      assert.equal(after[0], "#btnInactive");
      assert.ok(after.indexOf("img.edit") > 0, "a grid row's icon is a stop: " + after.join(" "));
      assert.ok(after.indexOf("tab:Delivery") > after.indexOf("img.edit"), after.join(" "));
      assert.ok(!after.includes("tab:Account"), "only the chosen tab is a stop");
      // No positive tabindex anywhere on the page.
      const positive = await page.evaluate(() =>
        Array.from(document.querySelectorAll("[tabindex]")).filter((e) => e.tabIndex > 0).length);
      assert.equal(positive, 0);
    } finally {
      await context.close();
    }
  });
}

test("admin: the arrow keys choose a tab sheet, and the record keeps it", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 3);
    await page.focus("#pcMore [role=tab][aria-selected=true]");
    const state = () => page.evaluate(() => ({
      focus: document.activeElement.textContent,
      selected: document.querySelector("#pcMore [aria-selected=true]").textContent,
      account: getComputedStyle(document.getElementById("tsAccount")).display,
      delivery: getComputedStyle(document.getElementById("tsDelivery")).display,
    }));
    // A key that chooses another tab tells the server.
    const press = async (key) => {
      const told = page.waitForResponse((r) => r.url().includes("setpage"));
      await page.keyboard.press(key);
      await told;
    };
    await press("ArrowRight");
    assert.deepEqual(await state(), { focus: "Account", selected: "Account", account: "block", delivery: "none" });
    // The arrows wrap, Home and End reach the ends; Enter and Space choose
    // the focused tab (the chosen one: nothing to tell).
    await press("ArrowRight");
    assert.equal((await state()).selected, "Delivery");
    await press("End");
    assert.equal((await state()).selected, "Account");
    await page.keyboard.press("Enter");
    await page.keyboard.press(" ");
    assert.equal((await state()).selected, "Account");
    await openCustomer(page, 3);
    assert.equal((await state()).account, "block", "the server kept the chosen sheet");
  } finally {
    await context.close();
  }
});

test("admin: Enter on a grid row's icon opens the row", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 1);
    await page.focus("#t3 tbody tr:first-child img.edit");
    await Promise.all([
      page.waitForURL((u) => /[?&]row=\d+/.test(u.search), { timeout: ms(20000) }),
      page.keyboard.press("Enter"),
    ]);
    await page.waitForSelector("#datastate", { state: "attached" });
    assert.match(page.url(), /[?&]tbl=3&/);
  } finally {
    await context.close();
  }
});

test("admin: a record is saved with the keyboard", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2");
    await openCustomer(page, 2);
    await page.focus("#f203");
    await page.keyboard.press("End");
    await page.keyboard.type(" typed");
    // Back up to the toolbar's OK button and press Enter.
    for (let i = 0; i < 40 && (await focused(page)) !== "#okbn"; i++)
      await page.keyboard.press("Shift+Tab");
    assert.equal(await focused(page), "#okbn");
    await Promise.all([
      page.waitForURL((u) => !/[?&]rec=/.test(u.search), { timeout: ms(20000) }),
      page.keyboard.press("Enter"),
    ]);
    await openCustomer(page, 2);
    assert.match(await page.inputValue("#f203"), / typed$/);
  } finally {
    await context.close();
  }
});

test("admin: a message box closes with Escape and changes nothing", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 1);
    const active = await page.isChecked("#f204");
    await page.focus("#btnInactive");
    await page.keyboard.press("Enter");
    await page.waitForSelector("dialog.msgbox[open]");
    const answered = page.waitForResponse((r) => r.url().includes("msgbnclick"));
    await page.keyboard.press("Escape");
    await page.waitForSelector("dialog.msgbox", { state: "detached" });
    await answered;
    assert.equal(await page.isChecked("#f204"), active, "Escape answered No");
  } finally {
    await context.close();
  }
});

test("admin: a check box and a field show their focus", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 1);
    await page.focus("#f202");
    await page.keyboard.press("Tab"); // the calendar button
    await page.keyboard.press("Tab"); // the check box
    assert.equal(await focused(page), "#f204");
    const ring = (sel) => page.evaluate((s) => {
      const st = getComputedStyle(document.querySelector(s));
      return { style: st.outlineStyle, width: parseFloat(st.outlineWidth), color: st.outlineColor };
    }, sel);
    const box = await ring(".record .checkbox:has(#f204)");
    assert.equal(box.style, "solid");
    assert.ok(box.width >= 2, JSON.stringify(box));
    await page.keyboard.press("Tab");
    const field = await ring("#f206");
    assert.equal(field.style, "solid");
    assert.ok(field.width >= 2, JSON.stringify(field));
  } finally {
    await context.close();
  }
});

test("admin: the calendar's days and the picture's menu answer the keyboard", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 1);
    await page.focus("#f202");
    const before = await page.inputValue("#f202");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".picker.calendar");
    assert.match(await focused(page), /^td\.day/, "the calendar takes the focus");
    await page.keyboard.press("ArrowRight");
    const change = page.waitForResponse((r) => r.request().method() === "POST");
    await page.keyboard.press("Enter");
    await change;
    assert.equal(await focused(page), "#f202");
    assert.notEqual(await page.inputValue("#f202"), before);
    // The picture opens its menu with Enter; Escape gives the focus back.
    await page.focus("#f207");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".ctlmenu");
    assert.equal(await focused(page), "button@page");
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".ctlmenu").count(), 0);
    assert.equal(await focused(page), "#f207");
  } finally {
    await context.close();
  }
});
