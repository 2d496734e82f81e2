// A server set to Language=ru speaks Russian on every page a user meets: the
// login page and its refusal, the start page's menu, a record page and an
// error page, and every dialog, menu and picker the pages open (the page
// scripts' own texts come from the server's messages). Pictures of each go
// to tests/e2e-screenshots/russian, for a person to look at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, logIn, ms, env } from "./harness.mjs";

let app;
let shots;
before(async () => {
  // The customers' form asks before a save too, so that every question shows.
  app = await startApp("russian", {
    language: "ru",
    editDesign: (dir) => {
      const file = path.join(dir, "forms", "2-customers.lfm");
      fs.writeFileSync(file, fs.readFileSync(file, "utf8").replace(
        "  ConfirmCancelEditing = True\n", "  ConfirmCancelEditing = True\n  ConfirmSaveRecord = True\n"));
    },
  });
  shots = path.join(path.dirname(env("KX_TEST_TMP")), "e2e-screenshots", "russian");
  fs.rmSync(shots, { recursive: true, force: true });
  fs.mkdirSync(shots, { recursive: true });
});
after(async () => {
  if (app) await app.stop();
});

const bodyText = (page) => page.evaluate(() => document.body.innerText);

test("the login page and its refusal are in Russian", { timeout: ms(60000) }, async () => {
  const { context, page } = await app.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await page.goto(app.base);
    await page.waitForSelector("#loginform input[name=user]");
    assert.equal(await page.getAttribute("html", "lang"), "ru");
    const text = await bodyText(page);
    for (const word of ["Добро пожаловать!", "Пользователь", "Пароль"])
      assert.ok(text.includes(word), `the login page shows "${word}": ${text}`);
    await page.fill("input[name=user]", "admin");
    await page.fill("input[name=pwd]", "not the password");
    await page.click("#submit");
    await page.waitForFunction(() => document.body.innerText.includes("Неверное имя пользователя или пароль"), null,
      { timeout: ms(20000) });
    await page.screenshot({ path: path.join(shots, "login-refused.png") });
  } finally {
    await context.close();
  }
});

test("the start page, a record and an error page are in Russian", { timeout: ms(90000) }, async () => {
  const { context, page } = await logIn(app, "admin");
  try {
    const list = await bodyText(page);
    for (const word of ["Выход"]) assert.ok(list.includes(word), `the start page shows "${word}": ${list}`);
    await page.screenshot({ path: path.join(shots, "list.png"), fullPage: true });

    await page.goto(app.base + "?fm=2&rec=1");
    await page.waitForSelector("#datastate", { state: "attached" });
    assert.ok((await bodyText(page)).includes("Выход"), "the record page's menu is in Russian");
    assert.equal(await page.getAttribute("html", "lang"), "ru");
    assert.equal(await page.getAttribute("#okbn", "aria-label"), "Сохранить", "the save button's name is Russian");
    await page.screenshot({ path: path.join(shots, "record.png"), fullPage: true });

    const missing = await page.goto(app.base + "?fm=999");
    assert.equal(missing.status(), 404);
    const error = await bodyText(page);
    assert.ok(error.includes("Форма не найдена"), `the missing form's page is in Russian: ${error}`);
    assert.ok(error.includes("Возможно, в адресе допущена опечатка"), "with its explanation");
    await page.screenshot({ path: path.join(shots, "missing-form.png") });
  } finally {
    await context.close();
  }
});

// The words of Latin letters in what an element shows or names (its text,
// the aria-label, alt and title of it and all within), less those of the
// design and its data (Allowed): a word of ours would be English.
function english(page, selector, allowed = []) {
  return page.evaluate(([sel, ok]) => {
    const el = document.querySelector(sel);
    if (!el) return [`${sel} is not there`];
    let text = el.innerText || el.textContent;
    for (const e of [el, ...el.querySelectorAll("*")])
      for (const a of ["aria-label", "alt", "title"]) if (e.getAttribute(a)) text += " " + e.getAttribute(a);
    for (const w of ok) text = text.split(w).join(" ");
    return text.match(/[A-Za-z]{2,}/g) || [];
  }, [selector, allowed]);
}

test("every dialog, menu and picker of the pages reads Russian", { timeout: ms(180000) }, async () => {
  const { context, page } = await logIn(app, "admin", { width: 1366, height: 850 });
  const seen = [];
  // Looks at what shows now, keeps its picture, and closes it with Key.
  const look = async (name, selector, allowed, close = "Escape") => {
    await page.waitForSelector(selector, { state: "visible" });
    seen.push([name, await english(page, selector, allowed)]);
    await page.screenshot({ path: path.join(shots, `dialog-${name}.png`) });
    if (close) await page.keyboard.press(close);
  };
  const open = async (search) => {
    await page.goto(app.base + search);
    await page.waitForLoadState("networkidle").catch(() => {});
  };
  try {
    await open("?fm=2");
    await page.click(".data tbody tr:first-child img.del");
    await look("delete-list-row", "dialog.msgbox[open]");
    await page.click("#fltbn");
    await look("filter-menu", "#filters", ["Customers", "Orders", "All customers", "Active customers", "Inactive customers"]);

    await open("?fm=2&rec=1");
    await page.click("#delbn");
    await look("delete-record", "dialog.msgbox[open]");
    await page.click("#dupbn");
    await look("duplicate", "dialog.msgbox[open]");
    await page.click("#t3 tbody tr:first-child img.del");
    await look("delete-row", "dialog.msgbox[open]");
    await page.click("#okbn");
    await look("save", "dialog.msgbox[open]");
    await page.fill("#f203", "Changed in Russian");
    await page.press("#f203", "Tab");
    await page.click("#cancelbn");
    await look("discard", "dialog.msgbox[open]");
    await page.click("#btnInactive");
    // The question and its title are the design's; its answers are ours.
    await look("action-message", "dialog.msgbox[open]", ["Mark this customer inactive?", "Customer"]);
    await page.waitForSelector("dialog.msgbox[open]", { state: "detached" });
    await page.click("#f207");
    await look("picture-menu", ".ctlmenu", ["Photo"]);
    await page.click("#f208 + button");
    await look("file-menu", ".ctlmenu", ["Contract"]);
    await page.click("button.editbn[onclick^='showCalendar']");
    await look("calendar", ".picker.calendar");
    await page.click("#f206 + button");
    await page.waitForSelector(".remotelist tr[key='3']");
    // The keys named in the hints are the keyboard's.
    await look("lookup-list", ".remotelist",
      ["North", "South", "Riverton", "Oakham", "Lakeside", "Old Town", "City", "(Insert)", "(F2)"]);
    await page.click("#printbn");
    await look("print-menu", "#templates", ["customer", "letter"]);
    // A stale page: the server's error in its box, with the box's own answer.
    await page.evaluate(() => { document.getElementById("datastate").dataset.fresh = "1"; });
    await page.fill("#f203", "Stale");
    await page.press("#f203", "Tab");
    await look("error", "dialog.msgbox[open]", [], null);

    await open("?fm=2&flt=2");
    await look("filter-page", "main",
      ["Customers", "Active", "City", "Contract", "Credit limit", "Name", "Notes", "Photo", "Since"], null);
    await open("?rp=10");
    await look("report-parameters", ".filter", ["Customer", "Product", "Quantity", "Order"], null);
  } finally {
    await context.close();
  }
  const english_ = seen.filter(([, words]) => words.length);
  assert.deepEqual(english_, [], "English in what the pages open");
  assert.ok(seen.length >= 16, seen.map(([n]) => n).join(" "));
});
