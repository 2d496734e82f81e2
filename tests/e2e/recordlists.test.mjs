// A demo customer's lists, tabs, picture and file in Chromium: the city
// lookup's list filtered while typing and a city chosen from it, a tab
// switch the server keeps over a reload, the clerk without the account
// tab, a photo uploaded, viewed and cleared, the contract downloaded,
// replaced and cleared, the filter page's city picker, a combo box's list
// following what is typed, and the lookup's add and open entries by the
// role's rights. Nothing is saved: each test's session goes with
// its browser context.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { env, startApp, logIn as logInAs, ms, openRecord } from "./harness.mjs";

let app;
// The customers get a combo box over the products' names, for typing into.
function addCombo(design) {
  const lfm = path.join(design, "forms", "2-customers.lfm");
  const text = fs.readFileSync(lfm, "utf8");
  const anchor = "  object grdOrders: TkxGrid\n";
  fs.writeFileSync(lfm, text.replace(anchor, `  object cbxFavourite: TkxComboBox
    Left = 770
    Top = 12
    Width = 220
    Height = 25
    Id = 295
    FieldName = 'Favourite product'
    FieldSize = 80
    SourceTId = 4
    SourceFId = 401
  end
` + anchor));
}

before(async () => { app = await startApp("recordlists", { editDesign: addCombo }); });
after(async () => { if (app) await app.stop(); });

const logIn = (user) => logInAs(app, user);

const openCustomer = (page, id) => openRecord(app, page, 2, id);

// Waits for the list drawn for the search Text, whose rows mark it where it
// matches. A pause in the typing longer than the list's delay asks for an
// earlier text's rows, which may be drawn first and may even be as many.
// Should the marks never come, the checks that follow tell what is shown.
const listFor = (page, text) => page.waitForFunction((t) => {
  const marks = [...document.querySelectorAll(".remotelist td b")];
  return marks.length > 0 && marks.every((b) => b.textContent.toLowerCase() === t);
}, text).catch(() => {});

const listRows = (page) => page.$$eval(".remotelist tr[key]", (trs) => trs.map((tr) => ({
  key: tr.getAttribute("key"), html: tr.cells[0].innerHTML,
})));

test("admin: a city is typed into the lookup's list and chosen", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 2);
    const lists = [];
    page.on("request", (r) => { if (r.url().endsWith("&getlist")) lists.push(r.postData()); });
    await page.click("#f206");
    await page.waitForSelector(".remotelist tr[key='3']");
    let rows = await listRows(page);
    assert.equal(rows[0].key, "", "the empty choice first");
    assert.equal(rows[0].html, "(none)", "named");
    assert.ok(rows.length >= 5, "every city");

    await page.keyboard.type("riv");
    await listFor(page, "riv");
    rows = await listRows(page);
    // While a search is typed the empty choice follows the matches.
    assert.deepEqual(rows.map((r) => r.key), ["3", "6", ""]);
    assert.equal(rows[0].html, "North\\<b>Riv</b>erton");
    assert.equal(lists.at(-1), "skip=0&id=206&frags=riv", "one request after the typing");

    // Down goes to the first match.
    const [changed] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
      page.keyboard.press("ArrowDown").then(() => page.keyboard.press("Enter")),
    ]);
    assert.equal(changed.status(), 222);
    assert.equal(changed.request().postData().split("&")[0], "f206=3");
    await page.waitForFunction(() => document.getElementById("f206").value === "North\\Riverton");
    assert.equal(await page.$(".remotelist"), null, "the list is closed");
    assert.equal(await page.$eval("input[type=hidden][name=f206]", (i) => i.value), "3");

    // Escape closes an open list without choosing.
    await page.click("#f206 + button.cbxbn");
    await page.waitForSelector(".remotelist tr[key='3'].sel");
    await page.keyboard.press("Escape");
    assert.equal(await page.$(".remotelist"), null);
  } finally {
    await context.close();
  }
});

test("admin: a tab switch is kept over a reload", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 1);
    const shown = () => page.evaluate(() => ({
      index: document.getElementById("pcMore").dataset.tabindex,
      delivery: getComputedStyle(document.getElementById("tsDelivery")).display !== "none",
      account: getComputedStyle(document.getElementById("tsAccount")).display !== "none",
      tabs: [...document.querySelectorAll("#pcMore .tabsheets span")].map((s) => s.textContent + (s.classList.contains("sel") ? "*" : "")),
    }));
    assert.deepEqual(await shown(), { index: "0", delivery: true, account: false, tabs: ["Delivery*", "Account"] });
    const [set] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&setpage")),
      page.click("#pcMore .tabsheets span:text-is('Account')"),
    ]);
    assert.equal(set.status(), 222);
    const body = new URLSearchParams(set.request().postData());
    assert.equal(body.get("index"), "1");
    assert.equal(body.get("pgid"), "pcMore");
    assert.deepEqual(await shown(), { index: "1", delivery: false, account: true, tabs: ["Delivery", "Account*"] });
    await page.reload();
    await page.waitForSelector("#datastate", { state: "attached" });
    assert.deepEqual(await shown(), { index: "1", delivery: false, account: true, tabs: ["Delivery", "Account*"] });
  } finally {
    await context.close();
  }
});

test("clerk: the account tab is not there", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("clerk");
  try {
    await openCustomer(page, 1);
    const p = await page.evaluate(() => ({
      tabs: [...document.querySelectorAll("#pcMore .tabsheets span")]
        .filter((s) => getComputedStyle(s).display !== "none").map((s) => s.textContent),
      account: !!document.getElementById("tsAccount"),
      text: document.getElementById("pcMore").textContent,
    }));
    assert.deepEqual(p.tabs, ["Delivery"]);
    assert.equal(p.account, false);
    assert.ok(!p.text.includes("Invoiced"), p.text);
  } finally {
    await context.close();
  }
});

async function menu(page, opener, entry) {
  await page.click(opener);
  await page.click(`.ctlmenu button:text-is('${entry}')`);
}

test("admin: a photo is uploaded, viewed and cleared", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 2);
    assert.equal(new URL(await page.$eval("#f207", (i) => i.src)).pathname, "/img/noimg.svg");
    const logo = fs.readFileSync(path.join(env("KX_SOURCE_DIR"), "demo", "app", "images", "logo.png"));
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), menu(page, "#f207", "Upload")]);
    const [up] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&imgup=207")),
      chooser.setFiles({ name: "shop front.png", mimeType: "image/png", buffer: logo }),
    ]);
    assert.equal(up.status(), 222, await up.text());
    await page.waitForFunction(() => {
      const i = document.getElementById("f207");
      return new URL(i.src).pathname.endsWith("/2-2-207.png") && i.complete && i.naturalWidth > 0;
    });

    const [viewer] = await Promise.all([context.waitForEvent("page"), menu(page, "#f207", "View")]);
    await viewer.waitForLoadState("load");
    assert.match(viewer.url(), /[?&]imgvw=207$/);
    const full = await viewer.$eval("img", (i) => ({ src: new URL(i.src).pathname, w: i.naturalWidth }));
    assert.match(full.src, /\/2-2-207f\.png$/);
    assert.ok(full.w > 0, "the picture loads");
    await viewer.close();

    const [cleared] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&imgclr=207")),
      menu(page, "#f207", "Clear"),
    ]);
    assert.equal(cleared.status(), 222);
    await page.waitForFunction(() => new URL(document.getElementById("f207").src).pathname === "/img/noimg.svg");
  } finally {
    await context.close();
  }
});

test("admin: the contract is downloaded, replaced and cleared", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 1);
    const fileButton = "#f208 + button.editbn";
    const contract = fs.readFileSync(path.join(env("KX_SOURCE_DIR"), "demo", "app", "files", "contract-1.txt"), "utf8");
    let [download] = await Promise.all([page.waitForEvent("download"), menu(page, fileButton, "Download")]);
    assert.equal(download.suggestedFilename(), "contract-1.txt");
    assert.equal(fs.readFileSync(await download.path(), "utf8"), contract);

    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), menu(page, fileButton, "Upload")]);
    const [up] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&flup=208")),
      chooser.setFiles({ name: "offer 2025.txt", mimeType: "text/plain", buffer: Buffer.from("Twelve cups a week") }),
    ]);
    assert.equal(up.status(), 222, await up.text());
    await page.waitForFunction(() => document.getElementById("f208").value === "offer 2025.txt");
    [download] = await Promise.all([page.waitForEvent("download"), menu(page, fileButton, "Download")]);
    assert.equal(download.suggestedFilename(), "offer 2025.txt");
    assert.equal(fs.readFileSync(await download.path(), "utf8"), "Twelve cups a week");

    // A name Windows allows (126 Cyrillic letters and ".docx", 257 bytes) is
    // longer than a file on the server may be named; it comes back whole.
    const long = "ж".repeat(126) + ".docx";
    const [longChooser] = await Promise.all([page.waitForEvent("filechooser"), menu(page, fileButton, "Upload")]);
    const [longUp] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&flup=208")),
      longChooser.setFiles({ name: long, mimeType: "application/octet-stream", buffer: Buffer.from("the terms") }),
    ]);
    assert.equal(longUp.status(), 222, await longUp.text());
    await page.waitForFunction(() => document.getElementById("f208").value.startsWith("жжж"));
    const [longDownload] = await Promise.all([page.waitForEvent("download"), menu(page, fileButton, "Download")]);
    const fetched = await page.request.get(longDownload.url());
    assert.ok(fetched.headers()["content-disposition"].endsWith("filename*=UTF-8''" + encodeURIComponent(long)),
      fetched.headers()["content-disposition"]);
    assert.equal(longDownload.suggestedFilename(), long);
    assert.equal(fs.readFileSync(await longDownload.path(), "utf8"), "the terms");

    const [cleared] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&flclr=208")),
      menu(page, fileButton, "Clear"),
    ]);
    assert.equal(cleared.status(), 222);
    await page.waitForFunction(() => document.getElementById("f208").value === "");
    // Nothing left to download: the menu offers only the upload.
    await page.click(fileButton);
    assert.deepEqual(await page.$$eval(".ctlmenu button", (bs) => bs.map((b) => b.textContent)), ["Upload"]);
  } finally {
    await context.close();
  }
});

test("admin: the filter page's city picker shows the tree and fills its condition", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2&flt=2");
    await page.selectOption("#fields", { label: "City" });
    await page.click("#addfield");
    const item = page.locator(".filter-item[data-id='206']").last();
    await item.locator("input.cbx").click();
    await page.waitForSelector(".remotelist tr[key='6']");
    const rows = await page.$$eval(".remotelist tr[key]", (trs) => trs.map((tr) => [
      tr.getAttribute("key"), tr.cells[0].textContent.trim(), tr.cells[0].style.paddingLeft,
    ]));
    assert.deepEqual(rows.find((r) => r[0] === "3"), ["3", "Riverton", "10px"]);
    assert.deepEqual(rows.find((r) => r[0] === "6"), ["6", "Old Town", "20px"]);
    await page.keyboard.type("old");
    await listFor(page, "old");
    assert.equal(await page.locator(".remotelist tr[key]").count(), 2);
    await page.click(".remotelist tr[key='6']");
    assert.equal(await item.locator("input[type=hidden]").inputValue(), "6");
    assert.equal(await item.locator("input.cbx").inputValue(), "Old Town");
  } finally {
    await context.close();
  }
});

test("admin: typing into a combo box lists the matching names; one is chosen", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 2);
    await page.click("#f295");
    await page.keyboard.type("pa");
    await listFor(page, "pa");
    const cells = await page.$$eval(".remotelist td", (tds) => tds.map((td) => td.innerHTML));
    assert.deepEqual(cells, ["Filter <b>pa</b>pers", "<b>Pa</b>per cups (box of 100)"]);
    const [changed] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
      page.keyboard.press("ArrowDown").then(() => page.keyboard.press("ArrowDown"))
        .then(() => page.keyboard.press("Enter")),
    ]);
    assert.equal(changed.status(), 222);
    assert.equal(new URLSearchParams(changed.request().postData()).get("f295"), "Paper cups (box of 100)");
    assert.equal(await page.$eval("#f295", (i) => i.value), "Paper cups (box of 100)");
    assert.equal(await page.$(".remotelist"), null);
  } finally {
    await context.close();
  }
});

test("the lookup offers a new record and the chosen one by the role's rights", { timeout: ms(60000) }, async () => {
  for (const user of ["admin", "clerk"]) {
    const { context, page } = await logIn(user);
    try {
      await openCustomer(page, 1);
      // The lookup record commands' own pages stand in as recorders.
      await page.evaluate(() => {
        window.calls = [];
        window.objectAdd = (id) => window.calls.push(["add", id]);
        window.objectEdit = (id, rec) => window.calls.push(["edit", id, rec]);
      });
      await page.click("#f206");
      await page.waitForSelector(".remotelist tr[key='3']");
      const bar = await page.$$eval(".remotelist .listbar button", (bs) => bs.map((b) => b.textContent));
      if (user === "clerk") {
        // The clerk may not even view cities: nothing to offer.
        assert.deepEqual(bar, []);
        continue;
      }
      assert.deepEqual(bar, ["Add", "Open"]);
      await page.keyboard.press("F2");
      await page.click("#f206");
      await page.click(".remotelist .listbar button:text-is('Add')");
      const key = await page.$eval("input[type=hidden][name=f206]", (i) => i.value);
      assert.deepEqual(await page.evaluate(() => window.calls), [["edit", "206", key], ["add", "206"]]);
    } finally {
      await context.close();
    }
  }
});
