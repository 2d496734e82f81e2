// The keyboard alone on a customer's record: Tab reaches every visible,
// enabled field in the design's order (Name first, the picture and the file
// where their TabOrder puts them, each field's own button right after it);
// the tab strip is one stop whose arrow keys choose a sheet, which the
// server keeps; Enter on a grid row's icon opens the row; the record is
// saved from the toolbar with Enter; a message box closes with Escape; a
// check box shows its focus. And the whole task of a day, by the keyboard
// alone, its key presses counted per step: log in, open a customer, change
// its city (typed, Down, Enter) and credit limit, add an order line, save,
// filter the list by a range of dates, print the customer through a
// template.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { env, startApp, logIn as logInAs, ms, openRecord } from "./harness.mjs";

let app;
// The task changes a customer: it works on a copy of the demo's data.
before(async () => { app = await startApp("keyboard", { connections: { task: null } }); });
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
      assert.ok(after.indexOf("#tsDelivery-tab") > after.indexOf("img.edit"), after.join(" "));
      assert.ok(!after.includes("#tsAccount-tab"), "only the chosen tab is a stop");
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

// The picture's and the file's menus by the keyboard alone: Upload and
// Clear chosen with Enter give the focus back to what opened the menu (it
// went to the page's body before), and keep it there once the page has
// applied the reply.
const MENU_COMMANDS = [
  { name: "the picture's Upload", opener: "#f207", entry: "Upload", word: "imgup=207",
    file: { name: "front.png", mimeType: "image/png" }, done: () => /\/2-1-207\.png$/.test(new URL(document.getElementById("f207").src).pathname) },
  { name: "the picture's Clear", opener: "#f207", entry: "Clear", word: "imgclr=207",
    done: () => new URL(document.getElementById("f207").src).pathname === "/img/noimg.svg" },
  { name: "the file's Upload", opener: "#f208 + button.editbn", entry: "Upload", word: "flup=208",
    file: { name: "terms.txt", mimeType: "text/plain" }, done: () => document.getElementById("f208").value === "terms.txt" },
  { name: "the file's Clear", opener: "#f208 + button.editbn", entry: "Clear", word: "flclr=208",
    done: () => document.getElementById("f208").value === "" },
];
for (const c of MENU_COMMANDS) {
  test(`admin: ${c.name} by the keyboard leaves the focus on what opened the menu`, { timeout: ms(60000) }, async () => {
    const { context, page } = await logIn("admin");
    try {
      await openCustomer(page, 1);
      // Waited for from before the menu opens: Playwright then catches the
      // file chooser for certain by the time Enter is pressed.
      const chooserShown = c.file ? page.waitForEvent("filechooser") : null;
      chooserShown?.catch(() => {}); // awaited below; not reported twice if the case fails first
      const onOpener = () => page.evaluate((s) => document.activeElement === document.querySelector(s), c.opener);
      await page.focus(c.opener);
      await page.keyboard.press("Enter");
      await page.waitForSelector(".ctlmenu");
      for (let i = 0; i < 4 && (await page.evaluate(() => document.activeElement.textContent)) !== c.entry; i++)
        await page.keyboard.press("ArrowDown");
      assert.equal(await page.evaluate(() => document.activeElement.textContent), c.entry);
      const sent = () => page.waitForResponse((r) => r.url().endsWith("&" + c.word));
      let reply;
      if (c.file) {
        await page.keyboard.press("Enter");
        const chooser = await chooserShown;
        assert.ok(await onOpener(), `back on its opener while the file is chosen, not on ${await focused(page)}`);
        const buffer = c.file.mimeType === "image/png"
          ? fs.readFileSync(path.join(env("KX_SOURCE_DIR"), "demo", "app", "images", "logo.png"))
          : Buffer.from("the terms");
        [reply] = await Promise.all([sent(), chooser.setFiles({ ...c.file, buffer })]);
      } else {
        [reply] = await Promise.all([sent(), page.keyboard.press("Enter")]);
      }
      assert.equal(reply.status(), 222);
      await page.waitForFunction(c.done);
      assert.equal(await page.locator(".ctlmenu").count(), 0, "the menu is closed");
      assert.ok(await onOpener(), `the focus is on ${c.opener}, not on ${await focused(page)}`);
    } finally {
      await context.close();
    }
  });
}

test("admin: the print and filter menus take the focus, move by the arrows and close with Escape", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 1);
    const state = () => page.evaluate(() => ({
      focus: document.activeElement.id || document.activeElement.textContent,
      expanded: document.getElementById("printbn").getAttribute("aria-expanded"),
      shown: getComputedStyle(document.getElementById("templates")).display !== "none",
    }));
    assert.equal(await page.getAttribute("#printbn", "aria-haspopup"), "menu");
    await page.focus("#printbn");
    await page.keyboard.press("Enter");
    assert.deepEqual(await state(), { focus: "customer", expanded: "true", shown: true });
    await page.keyboard.press("ArrowDown");
    assert.equal((await state()).focus, "letter");
    await page.keyboard.press("ArrowDown");
    assert.equal((await state()).focus, "customer", "the arrows wrap");
    await page.keyboard.press("End");
    assert.equal((await state()).focus, "letter");
    await page.keyboard.press("Escape");
    assert.deepEqual(await state(), { focus: "printbn", expanded: "false", shown: false });
    // Tab leaves the menu closed and goes on from its button.
    await page.keyboard.press("Enter");
    await page.keyboard.press("Tab");
    const after = await state();
    assert.equal(after.shown, false);
    assert.equal(after.expanded, "false");
    assert.equal(after.focus, "menubn", "the stop after the print button");

    await page.goto(app.base + "?fm=2");
    await page.focus("#fltbn");
    await page.keyboard.press("Enter");
    const entry = () => page.evaluate(() => document.activeElement.textContent);
    assert.equal(await entry(), "Customers");
    await page.keyboard.press("ArrowDown");
    assert.equal(await entry(), "Orders");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    assert.equal(await entry(), "Clear all filters", "the arrows wrap");
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => document.activeElement.id), "fltbn");
    assert.equal(await page.isVisible("#filters"), false);
  } finally {
    await context.close();
  }
});

test("admin: a lookup box is a combobox whose list is a listbox of options", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 2);
    const box = () => page.evaluate(() => {
      const b = document.getElementById("f206");
      return { role: b.getAttribute("role"), expanded: b.getAttribute("aria-expanded"), controls: b.getAttribute("aria-controls") };
    });
    assert.deepEqual(await box(), { role: "combobox", expanded: "false", controls: null });
    await page.focus("#f206");
    await page.keyboard.type("o");
    await page.waitForSelector(".remotelist [role=option]");
    await page.waitForLoadState("networkidle").catch(() => {});
    const open = await page.evaluate(() => {
      const search = document.activeElement;
      const list = document.getElementById(search.getAttribute("aria-controls"));
      return {
        search: [search.getAttribute("role"), search.getAttribute("aria-expanded"), search.getAttribute("aria-labelledby")],
        list: list && list.getAttribute("role"),
        box: [document.getElementById("f206").getAttribute("aria-expanded"), document.getElementById("f206").getAttribute("aria-controls") === list.id],
        options: [...list.querySelectorAll("[role=option]")].map((o) => o.textContent),
      };
    });
    assert.deepEqual(open.search, ["combobox", "true", "Label3"]);
    assert.equal(open.list, "listbox");
    assert.deepEqual(open.box, ["true", true]);
    // The matches first, the empty choice named after them.
    assert.equal(open.options.at(-1), "(none)");
    assert.ok(open.options.length > 1 && !open.options.slice(0, -1).includes("(none)"), open.options.join("|"));
    await page.keyboard.press("ArrowDown");
    const chosen = await page.evaluate(() => {
      const id = document.activeElement.getAttribute("aria-activedescendant");
      const o = id && document.getElementById(id);
      return o && [o.getAttribute("aria-selected"), o.textContent];
    });
    assert.deepEqual(chosen, ["true", open.options[0]], "Down goes to the first match");
    await page.keyboard.press("Escape");
    assert.deepEqual(await box(), { role: "combobox", expanded: "false", controls: (await box()).controls });
    assert.equal(await page.evaluate(() => document.activeElement.id), "f206");
  } finally {
    await context.close();
  }
});

// The keys of one task, counted per step: the presses of keys that move,
// choose and confirm, and the characters typed.
class Keys {
  constructor(page) {
    this.page = page;
    this.steps = [];
  }
  step(name) {
    this.now = { name, keys: 0, typed: 0 };
    this.steps.push(this.now);
  }
  async press(key) {
    this.now.keys++;
    await this.page.keyboard.press(key);
  }
  async type(text) {
    this.now.typed += [...text].length;
    await this.page.keyboard.type(text);
  }
  // Tab (Shift+Tab with back) until what has the focus matches Selector.
  async tabTo(selector, back = false, limit = 40) {
    for (let i = 0; i < limit; i++) {
      if (await this.page.evaluate((s) => !!document.activeElement && document.activeElement.matches(s), selector))
        return;
      await this.press(back ? "Shift+Tab" : "Tab");
    }
    throw new Error(`${selector} is not reached in ${limit} presses of Tab`);
  }
  // From a page just loaded: the skip link, then into the page's work.
  async skipToContent() {
    await this.press("Tab");
    assert.equal(await this.page.evaluate(() => document.activeElement.className), "skip", "the skip link is the first stop");
    await this.press("Enter");
  }
  report() {
    return this.steps.map((s) => `${s.name}: ${s.keys} keys` + (s.typed ? ` and ${s.typed} typed characters` : ""));
  }
}

const loaded = (page, test) => page.waitForURL(test, { waitUntil: "load", timeout: ms(20000) });

test("admin: the day's task by the keyboard alone, key presses counted", { timeout: ms(180000) }, async (t) => {
  const { context, page } = await app.newPage({ viewport: { width: 1366, height: 850 } });
  const keys = new Keys(page);
  try {
    keys.step("log in");
    await page.goto(app.baseOf("task"));
    await page.waitForSelector("#loginform input[name=user]");
    assert.equal(await page.evaluate(() => document.activeElement.name), "user", "the user's box has the focus");
    await keys.type("admin");
    await keys.press("Tab");
    await keys.type("admin");
    await Promise.all([loaded(page, (u) => u.search === "?fm=2"), keys.press("Enter")]);

    keys.step("open the third customer");
    // The toolbar is reached in six Tabs, in the order they stand: the skip
    // link, the sidebar's Exit, its close button and its menu, the tab
    // strip, the first button.
    for (let i = 0; i < 6; i++) await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "addbn", "the toolbar's first button");
    await page.reload();
    await keys.skipToContent();
    await keys.tabTo(".data tbody tr:first-child td:first-child a");
    await keys.press("ArrowDown");
    await keys.press("ArrowDown");
    const third = await page.evaluate(() => document.activeElement.getAttribute("href"));
    assert.equal(third, "?fm=2&rec=3");
    await Promise.all([loaded(page, (u) => u.search === "?fm=2&rec=3"), keys.press("Enter")]);

    keys.step("change the city: typed, Down, Enter");
    await keys.skipToContent();
    await keys.tabTo("#f206");
    await keys.type("Lake");
    const city = page.waitForResponse((r) => r.url().endsWith("&fieldchange"));
    await keys.press("ArrowDown");
    await keys.press("Enter");
    assert.equal((await city).request().postData().split("&")[0], "f206=5", "Lakeside, not the empty choice");
    await page.waitForFunction(() => document.getElementById("f206").value === "South\\Lakeside");

    keys.step("change the credit limit");
    await keys.tabTo("#f205");
    await keys.press("Control+A");
    await keys.type("1500");
    const limit = page.waitForResponse((r) => r.url().endsWith("&fieldchange"));
    await keys.press("Tab");
    assert.equal((await limit).status(), 222);

    keys.step("add an order line");
    await keys.tabTo("#t3 tr.gridbns button");
    await Promise.all([loaded(page, (u) => /[?&]tbl=3&row=\d+$/.test(u.search)), keys.press("Enter")]);
    await keys.skipToContent();
    await keys.tabTo("#f301");
    await keys.type("Esp");
    const product = page.waitForResponse((r) => r.url().endsWith("&fieldchange"));
    await keys.press("ArrowDown");
    await keys.press("Enter");
    assert.equal((await product).request().postData().split("&")[0], "f301=1");
    await keys.tabTo("#f302");
    await keys.press("Control+A");
    await keys.type("2");
    const quantity = page.waitForResponse((r) => r.url().endsWith("&fieldchange"));
    await keys.tabTo("#okbn", true);
    await quantity;
    await Promise.all([loaded(page, (u) => u.search === "?fm=2&rec=3"), keys.press("Enter")]);
    await page.waitForSelector("#t3 tbody tr:not(.gridbns)");
    assert.ok(await page.locator("#t3 tbody tr", { hasText: "Espresso beans" }).count() > 0, "the new line is in the grid");

    keys.step("save the customer");
    await keys.tabTo("#okbn");
    await Promise.all([loaded(page, (u) => u.search === "?fm=2"), keys.press("Enter")]);

    keys.step("filter the list by a range of dates");
    await keys.tabTo("#fltbn");
    await keys.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Customers", "the menu takes the focus");
    assert.equal(await page.getAttribute("#fltbn", "aria-expanded"), "true");
    await Promise.all([loaded(page, (u) => u.search === "?fm=2&flt=2"), keys.press("Enter")]);
    await keys.tabTo("#fields");
    await keys.type("S");
    assert.equal(await page.evaluate(() => document.getElementById("fields").selectedOptions[0].textContent), "Since");
    await keys.press("Tab");
    await keys.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.className), "onebn", "the new condition's first value");
    await keys.type("01.01.2019");
    await keys.tabTo(".filter-item input.twobn");
    await keys.type("31.12.2019");
    await Promise.all([loaded(page, (u) => u.search === "?fm=2"), keys.press("Enter")]);
    const names = await page.$$eval(".data tbody tr", (trs) => trs.map((tr) => tr.cells[1].textContent));
    assert.equal(names.length, 7, names.join(", "));
    assert.ok(names.includes("Old Town Books"), names.join(", "));

    keys.step("print the customer through a template");
    await keys.skipToContent();
    await keys.tabTo(".data tbody tr:first-child td:first-child a");
    await Promise.all([loaded(page, (u) => u.search === "?fm=2&rec=3"), keys.press("Enter")]);
    await keys.tabTo("#printbn");
    await keys.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("role")), "menuitem", "the menu takes the focus");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "customer");
    const [doc] = await Promise.all([context.waitForEvent("page"), keys.press("Enter")]);
    // The window opens with the key press, the document follows the reply.
    await doc.waitForURL(/\/customer\.html$/);
    const printed = await doc.locator("body").innerText();
    assert.match(printed, /Old Town Books/);
    assert.match(printed, /1\s?500,00/, "with the credit limit typed");
    assert.match(printed, /Lakeside/, "and the city chosen");
    assert.match(printed, /Espresso beans/, "and the line added");

    for (const line of keys.report()) {
      t.diagnostic(line);
      console.log(`keys per step: ${line}`);
    }
  } finally {
    await context.close();
  }
});
