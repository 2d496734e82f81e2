// The demo's core tasks as a person does them, in each engine the tests
// drive (engines.mjs): WebKit, the engine of Safari (Debian's WebKitGTK
// through classic WebDriver), and Chromium, each at a desktop's width and
// at a phone's. Log in; the list, sorted, paged and filtered (a saved
// filter and the filter page); the skip link; a customer opened from the
// sorted list, renamed, given a credit limit, a photo (viewed in a window
// of its own) and an order line, and saved; a print through a template; a
// cancel and a delete; the report with a parameter; the pivot; the user
// monitor; a list whose naming column holds a long unbroken value; a
// button's print, whose document comes after the click; Exit.
//
// Each task is a subtest: the run prints each engine's table of tasks.
// After each one no request has failed and no script has raised
// (watchproxy.mjs). The page returned to after a save, a cancel and a
// delete shows the server's state of now (WebKit shows the page left from
// its back/forward cache unless the page reloads), and a print opens its
// document in a window. Pictures of every task go to
// tests/e2e-screenshots/tasks in the build folder, for a person to look at.
//
// Each case has a copy of the demo database of its own; the long value's
// list and a button that prints are a connection's of their own, whose
// first customer is named with 200 "x" and inactive (a saved filter then
// keeps it on the page whatever the sort).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, env, ms } from "./harness.mjs";
import { ENGINES, startEngine } from "./engines.mjs";
import { startWatch } from "./watchproxy.mjs";

const SCREENS = [
  { screen: "desktop", viewport: { width: 1366, height: 850 } },
  { screen: "phone", viewport: { width: 390, height: 844 } },
];
const CASES = ENGINES.flatMap((engine) => SCREENS.map((s) => ({ engine, ...s, conn: engine + s.screen })));

const LONG_NAME = "x".repeat(200);

// The "altered" connection's design: its first customer is named with
// LONG_NAME and inactive (the name's column made wide enough to hold it),
// and the customer's page has a button that prints through the HTML
// template, whose document comes with the button's reply, after the click.
function alteredDesign(design) {
  const form = path.join(design, "forms", "2-customers.lfm");
  const lfm = fs.readFileSync(form, "utf8");
  const altered = lfm
    .replace(/(Id = 201\n(?:.*\n)*?\s*FieldSize = )100\n/, "$1250\n")
    .replace("  object pcMore: TkxPageControl\n", `  object btnPrint: TkxButton
    Left = 740
    Top = 244
    Width = 120
    Height = 28
    Caption = 'Print'
    TabOrder = 9
    ActionOnClick = '<actions><action type="2" template="customer.html"/></actions>'
  end
  object pcMore: TkxPageControl
`);
  assert.equal((altered.match(/FieldSize = 250|btnPrint/g) || []).length, 2, "the design has the name's size and the place");
  fs.writeFileSync(form, altered);
  const file = path.join(design, "data", "t2.csv");
  const lines = fs.readFileSync(file, "utf8").split("\n");
  const head = lines[0].split(",");
  const cells = lines[1].split(",");
  assert.equal(cells[0], "1");
  cells[head.indexOf("f201")] = LONG_NAME;
  cells[head.indexOf("f204")] = "0";
  lines[1] = cells.join(",");
  fs.writeFileSync(file, lines.join("\n"));
}

let app;
let watch;
let shots;
before(async () => {
  const connections = { altered: alteredDesign };
  for (const c of CASES) connections[c.conn] = null;
  app = await startApp("tasks", { chromium: false, connections });
  watch = await startWatch(app);
  shots = path.join(path.dirname(env("KX_TEST_TMP")), "e2e-screenshots", "tasks");
  fs.mkdirSync(shots, { recursive: true });
});
after(async () => {
  if (watch) await watch.stop();
  if (app) await app.stop();
});

// --- what the tasks share ---

// A selector for the first element of Css whose text is Text (the element
// is marked for it).
async function byText(p, css, text) {
  const mark = `kx${Math.random().toString(36).slice(2)}`;
  await p.waitFor((s, t, m) => {
    const e = [...document.querySelectorAll(s)].find((x) => x.textContent.trim() === t);
    if (!e) return false;
    e.setAttribute("data-kx-test", m);
    return true;
  }, [css, text, mark], { what: `${css} "${text}"` });
  return `[data-kx-test="${mark}"]`;
}

const narrow = (p) => p.evaluate(() => matchMedia("(max-width: 800px)").matches);

// A sidebar entry: on a phone the menu button opens the sidebar first.
async function sidebar(p, css) {
  if (await narrow(p)) {
    await p.click("#menubn");
    // It slides in from the right.
    await p.waitFor(() => document.body.classList.contains("sidebar-open") &&
      document.getElementById("sidebar").getBoundingClientRect().right <= innerWidth + 0.5);
  }
  await p.click(css);
}

// A menu entry of the list's filter menu.
async function filterMenu(p, entry) {
  await p.click("#fltbn");
  await p.click(await byText(p, "#filters a", entry));
}

// The rows of the list shown: their names, credit limits (blanks as
// spaces) and record ids.
const rows = (p) => p.evaluate(() => [...document.querySelectorAll(".data tbody tr")].map((tr) => {
  const a = tr.querySelector("td:first-child a");
  return {
    name: tr.cells[1].textContent,
    credit: tr.cells[3] ? tr.cells[3].textContent.replace(/\s/g, " ") : "",
    rec: a ? Number(new URLSearchParams(a.getAttribute("href")).get("rec")) : 0,
  };
}));

const isList = (u) => /^\?fm=2(&|$)/.test(u.search) && !/[?&]rec=/.test(u.search);

// Waits for the list to show what Test (the rows) accepts.
async function listShows(p, test, what) {
  const end = Date.now() + ms(20000);
  let seen = [];
  for (;;) {
    try {
      await p.waitForUrl(isList, 1000);
      seen = await rows(p);
      if (test(seen)) return seen;
    } catch {}
    if (Date.now() > end) assert.fail(`the list does not show ${what}: ${seen.map((r) => r.name).join(", ")}`);
  }
}

// Opens the record of the row Rec of the list shown by its edit icon.
async function openRow(p, rec) {
  await p.click(`.data tbody tr td:first-child a[href$="&rec=${rec}"]`);
  await p.waitForUrl((u) => new URLSearchParams(u.search).get("rec") === String(rec));
  await p.shown("#datastate, #okbn");
}

// Answers Yes to the page's own question box.
async function answerYes(p, question) {
  await p.shown("dialog.msgbox.ask[open] button[data-answer=yes]");
  assert.equal(await p.evaluate(() => document.querySelector("dialog.msgbox.ask[open] .msgbox-text").textContent), question);
  await p.click("dialog.msgbox.ask[open] button[data-answer=yes]");
}

// A picture's or file's menu entry that opens the browser's file dialog:
// the dialog is the test's (no driver reaches it), which chooses File in
// the file input the page made for it.
async function chooseFile(p, opener, entry, file) {
  await p.evaluate(() => {
    const click = HTMLInputElement.prototype.click;
    HTMLInputElement.prototype.click = function () {
      if (this.type !== "file") return click.call(this);
      this.setAttribute("data-kx-chooser", "");
    };
  });
  await p.click(opener);
  await p.click(await byText(p, ".ctlmenu button", entry));
  await p.waitFor(() => !!document.querySelector("input[data-kx-chooser]"));
  await p.setFile("input[data-kx-chooser]", file);
}

// The window a click opens: its page's text once it has loaded an address
// that Test accepts, with the window closed again.
async function windowOpenedBy(p, click, test, read) {
  const main = (await p.windows())[0];
  const before = await p.windows();
  await click();
  await p.switchToNewWindow(before);
  try {
    await p.waitForUrl(test);
    return await read();
  } finally {
    await p.closeWindow();
    await p.switchTo(main);
  }
}

// Logs User in to the connection at Base.
async function logIn(p, base, user) {
  await p.goto(base);
  await p.shown("#loginform input[name=user]");
  // A key typed into the password once landed in the user's field (see
  // fill): both are typed again until both hold what was typed.
  for (let attempt = 1; ; ++attempt) {
    await p.fill("input[name=user]", user);
    await p.fill("input[name=pwd]", user);
    const both = await p.evaluate(() => ["user", "pwd"].map((n) => document.querySelector(`input[name=${n}]`).value));
    if (both[0] === user && both[1] === user) break;
    if (attempt === 3) throw new Error(`the login form holds "${both[0]}" and a password of ${both[1].length} characters`);
  }
  await p.click("#submit");
  // The first login of a connection also loads its design.
  await p.waitForUrl((u) => u.search === "?fm=2", 40000);
}

// Another user's session, over HTTP as the pages send their commands: it
// logs in and renames a customer, as a clerk at another desk would.
async function otherUser(base, user) {
  const jar = new Map();
  const send = async (query, form) => {
    const headers = { cookie: [...jar].map(([k, v]) => `${k}=${v}`).join("; ") };
    if (form) headers["content-type"] = "application/x-www-form-urlencoded";
    const r = await fetch(base + query, {
      method: form ? "POST" : "GET",
      headers,
      body: form ? new URLSearchParams(form).toString() : undefined,
      redirect: "manual",
    });
    for (const c of r.headers.getSetCookie()) {
      const pair = c.split(";")[0];
      jar.set(pair.slice(0, pair.indexOf("=")).trim(), pair.slice(pair.indexOf("=") + 1));
    }
    return { status: r.status, text: await r.text() };
  };
  const expect = (r, status, what) => assert.equal(r.status, status, `${user}: ${what}: ${r.text.slice(0, 300)}`);
  await send("");
  expect(await send("?login", { user, pwd: user }), 222, "login");
  return {
    async rename(rec, name) {
      const page = await send(`?fm=2&rec=${rec}`);
      expect(page, 200, `record ${rec}`);
      const fresh = /id="?datastate"?[^>]*data-fresh="?(\d+)/.exec(page.text);
      assert.ok(fresh, "the record page carries its token");
      expect(await send(`?fm=2&rec=${rec}&fieldchange`, { f201: name, fresh: fresh[1] }), 222, "the new name");
      expect(await send(`?fm=2&rec=${rec}&post`, { fresh: fresh[1] }), 222, "the save");
    },
  };
}

// --- the tasks, in order: each starts where the one before it ended ---

const NEW_NAME = "Old Town Books & Maps";

const TASKS = [
  ["log in", async (c) => {
    await logIn(c.p, c.base, "admin");
    assert.equal(await c.p.evaluate(() => document.querySelectorAll("#loginform").length), 0);
  }],

  ["the list shows its rows, pages and thumbnails", async (c) => {
    assert.equal((await rows(c.p)).length, 20);
    assert.equal(await c.p.evaluate(() => document.querySelector(".pages [aria-current=page]").textContent), "Page 1");
    await c.p.waitFor(() => {
      const thumbs = [...document.querySelectorAll(".data img.thumb")];
      return thumbs.length > 0 && thumbs.every((i) => i.complete && i.naturalWidth > 0);
    }, [], { what: "the thumbnails" });
  }],

  ["Skip to content leads to the toolbar", async (c) => {
    const focused = () => c.p.evaluate(() => {
      const e = document.activeElement;
      return e.id || e.className;
    });
    await c.p.reload();
    await c.p.press("Tab");
    assert.equal(await focused(), "skip");
    await c.p.press("Enter", "Tab");
    assert.equal(await focused(), "addbn", "the toolbar's first button follows the skip link");
  }],

  ["sort by the name", async (c) => {
    await c.p.click("th span[data-fid='201']");
    await c.p.waitFor(() => !!document.querySelector("th[aria-sort=ascending] span[data-fid='201']"));
    const names = (await rows(c.p)).map((r) => r.name);
    assert.deepEqual(names, [...names].sort(), "page 1 in the order of the names");
    c.lastOfPage1 = names.at(-1);
  }],

  ["the next page", async (c) => {
    await c.p.click(".content > .pages button[aria-label='Page 2']");
    await c.p.waitForUrl((u) => new URLSearchParams(u.search).get("pg") === "2");
    const names = (await rows(c.p)).map((r) => r.name);
    assert.equal(names.length, 20);
    assert.ok(names[0] > c.lastOfPage1, `page 2 goes on after page 1: ${names[0]}`);
    await c.p.click(".content > .pages button[aria-label='Page 1']");
    await c.p.waitForUrl((u) => new URLSearchParams(u.search).get("pg") === "1");
  }],

  ["a saved filter, then all again", async (c) => {
    await filterMenu(c.p, "Inactive customers");
    const inactive = await listShows(c.p, (r) => r.length > 0 && r.length < 20, "the inactive customers");
    assert.ok(inactive.some((r) => r.name === "Old Town Books"), inactive.map((r) => r.name).join(", "));
    await filterMenu(c.p, "Clear all filters");
    await listShows(c.p, (r) => r.length === 20, "every customer");
  }],

  ["the filter page: customers since 2019", async (c) => {
    await filterMenu(c.p, "Customers");
    await c.p.waitForUrl((u) => u.search === "?fm=2&flt=2");
    await c.p.select("#fields", "Since");
    await c.p.click("#addfield");
    await c.p.fill(".filter-item input.onebn", "01.01.2019");
    await c.p.fill(".filter-item input.twobn", "31.12.2019");
    await c.p.click(".toolbar button[type=submit]");
    const since = await listShows(c.p, (r) => r.length === 7, "the 7 customers since 2019");
    assert.ok(since.some((r) => r.name === "Old Town Books"), since.map((r) => r.name).join(", "));
    await filterMenu(c.p, "Clear all filters");
    await listShows(c.p, (r) => r.length === 20, "every customer");
  }],

  ["open Old Town Books from the sorted list", async (c) => {
    // It stands on a later page of the names' order.
    for (let page = 1; !(await rows(c.p)).some((r) => r.name === "Old Town Books"); ++page) {
      assert.ok(page < 3, "Old Town Books is in the list");
      await c.p.click(".content > .pages button[aria-label='Next page']");
      await c.p.waitForUrl((u) => new URLSearchParams(u.search).get("pg") === String(page + 1));
    }
    c.listPage = new URLSearchParams(new URL(await c.p.url()).search).get("pg");
    await openRow(c.p, 3);
  }],

  ["change the name and the credit limit", async (c) => {
    await c.p.fill("#f201", NEW_NAME);
    await c.p.fill("#f205", "1500");
    await c.p.press("Tab");
    // The discount label follows the credit limit at once (the server's reply).
    await c.p.waitFor(() => document.getElementById("lblDiscount").textContent.replace(/\s/g, " ") === "75,00",
      [], { what: "the discount of 1 500,00" });
  }],

  ["upload a photo", async (c) => {
    await chooseFile(c.p, "#f207", "Upload", path.join(env("KX_SOURCE_DIR"), "demo", "app", "files", "cup.png"));
    await c.p.waitFor(() => {
      const i = document.getElementById("f207");
      return /\/2-3-207\.png$/.test(new URL(i.src).pathname) && i.complete && i.naturalWidth > 0;
    }, [], { what: "the uploaded photo" });
  }],

  ["view the photo in a window of its own", async (c) => {
    const width = await windowOpenedBy(c.p,
      async () => { await c.p.click("#f207"); await c.p.click(await byText(c.p, ".ctlmenu button", "View")); },
      (u) => /[?&]imgvw=207$/.test(u.search),
      () => c.p.waitFor(() => { const i = document.querySelector("img"); return i && i.complete && i.naturalWidth; }));
    assert.ok(width > 0);
  }],

  ["add an order line", async (c) => {
    await c.p.click("#t3 tr.gridbns button");
    await c.p.waitForUrl((u) => /[?&]tbl=3&row=\d+$/.test(u.search));
    // The product's lookup box opens its list with a search box.
    await c.p.click("#f301");
    await c.p.fill(".remotelist .listsearch", "Esp");
    await c.p.waitFor(() => [...document.querySelectorAll(".remotelist tbody tr")].some((tr) => tr.textContent.includes("Espresso")),
      [], { what: "the products found" });
    await c.p.press("ArrowDown", "Enter");
    await c.p.waitFor(() => document.getElementById("f301").value.startsWith("Espresso"), [], { what: "the product" });
    await c.p.fill("#f302", "2");
    await c.p.press("Tab");
    await c.p.click("#okbn");
    // Back on the customer, whose grid now has the new line besides the old.
    await c.p.waitForUrl((u) => u.search === "?fm=2&rec=3");
    await c.p.waitFor(() => {
      const lines = [...document.querySelectorAll("#t3 tbody tr:not(.gridbns)")].map((tr) => tr.textContent);
      return lines.length === 2 && lines.some((l) => l.includes("Espresso beans"));
    }, [], { what: "the customer's two order lines" });
  }],

  ["save: the list shows the change where the record was opened", async (c) => {
    await c.p.click("#okbn");
    const shown = await listShows(c.p, (r) => r.some((x) => x.name === NEW_NAME), `"${NEW_NAME}"`);
    assert.equal(shown.find((r) => r.name === NEW_NAME).credit, "1 500,00");
    assert.equal(new URLSearchParams(new URL(await c.p.url()).search).get("pg"), c.listPage, "the same page");
    assert.ok(await c.p.evaluate(() => !!document.querySelector("th[aria-sort=ascending] span[data-fid='201']")),
      "the same sort");
  }],

  ["print through the HTML template", async (c) => {
    await openRow(c.p, 3);
    await c.p.click("#printbn");
    const title = await windowOpenedBy(c.p,
      async () => c.p.click(await byText(c.p, "#templates a", "customer")),
      (u) => u.pathname.endsWith("/customer.html"),
      () => c.p.evaluate(() => document.querySelector("h1").textContent));
    assert.equal(title, NEW_NAME, "the document is the saved record's");
    await c.p.click("#cancelbn");
    await answerYes(c.p, "Discard the changes?");
    await listShows(c.p, (r) => r.some((x) => x.name === NEW_NAME), "the customers again");
  }],

  ["cancel: the list shows another user's change", async (c) => {
    const [first, second] = await rows(c.p);
    await openRow(c.p, first.rec);
    await c.p.fill("#f203", "A note to discard");
    await c.p.press("Tab");
    await c.other.rename(second.rec, `${second.name} (renamed)`);
    await c.p.click("#cancelbn");
    await answerYes(c.p, "Discard the changes?");
    await listShows(c.p, (r) => r.some((x) => x.name === `${second.name} (renamed)`), "the other user's new name");
  }],

  ["delete: the list no longer shows the record", async (c) => {
    const gone = (await rows(c.p))[2];
    await openRow(c.p, gone.rec);
    await c.p.click("#delbn");
    await answerYes(c.p, "Delete the record?");
    await listShows(c.p, (r) => r.length > 0 && !r.some((x) => x.rec === gone.rec), `no "${gone.name}"`);
  }],

  ["the report with a parameter", async (c) => {
    await sidebar(c.p, ".sidebar .menu a[href='?rp=1']");
    await c.p.waitForUrl((u) => u.search === "?rp=1");
    const total = () => c.p.evaluate(() => document.querySelector(".totals td:last-child").textContent);
    const all = await total();
    await c.p.fill(".filter-item input.single", "Caf");
    await c.p.click("#refreshbn");
    await c.p.waitFor((t) => document.querySelector(".totals td:last-child").textContent !== t, [all],
      { what: "the total of the customers asked for" });
    const names = await c.p.evaluate(() => [...document.querySelectorAll(".data tbody tr")].map((tr) => tr.cells[1].textContent));
    assert.ok(names.length > 0 && names.every((n) => n.includes("Caf")), names.join(", "));
  }],

  ["the parameter's buttons show their icons and add and delete a value", async (c) => {
    // Each icon is loaded, has its pixels, is laid out and is not covered.
    const icons = () => c.p.evaluate(() => [...document.querySelectorAll(".filter-item .fltbn img")].map((i) => {
      const r = i.getBoundingClientRect();
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 16;
      const g = canvas.getContext("2d");
      g.drawImage(i, 0, 0, 16, 16);
      const px = g.getImageData(0, 0, 16, 16).data;
      let drawn = 0;
      for (let k = 3; k < px.length; k += 4) if (px[k] > 0) ++drawn;
      const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return {
        src: i.getAttribute("src"),
        ok: i.complete && i.naturalWidth > 0 && drawn > 10 && r.width >= 16 && r.height >= 16 &&
          !!top && i.parentElement.contains(top),
      };
    }));
    const drawn = async (count) => {
      const end = Date.now() + ms(10000);
      for (let shown = []; ; await new Promise((r) => setTimeout(r, 100))) {
        shown = await icons();
        if (shown.length === count && shown.every((i) => i.ok)) return;
        if (Date.now() > end) assert.fail(`icons not drawn: ${JSON.stringify(shown)}`);
      }
    };
    assert.deepEqual((await icons()).map((i) => i.src), ["/img/delete.svg", "/img/add.svg"]);
    await drawn(2);
    const values = () => c.p.evaluate(() => document.querySelectorAll(".filter-item .value").length);
    await c.p.click(".filter-item .value button[onclick^='addValue']");
    assert.equal(await values(), 2);
    await drawn(4);
    await c.p.click(".filter-item .value:nth-child(3) button[onclick^='delValue']");
    assert.equal(await values(), 1);
  }],

  ["the pivot", async (c) => {
    await sidebar(c.p, ".sidebar .menu a[href='?fm=5&rec=1']");
    await c.p.waitForUrl((u) => u.search === "?fm=5&rec=1");
    const pivot = await c.p.evaluate(() => {
      const trs = [...document.querySelectorAll("#pgrid11 tr")];
      return { rows: trs.length, last: trs.length ? trs.at(-1).cells[0].textContent : "" };
    });
    assert.ok(pivot.rows > 2, JSON.stringify(pivot));
    assert.equal(pivot.last, "Total");
  }],

  ["the user monitor lists both users", async (c) => {
    await c.p.goto(c.base + "?usermon");
    const users = await c.p.evaluate(() => [...document.querySelectorAll(".data tbody tr")].map((tr) => tr.cells[1].textContent));
    assert.deepEqual([...new Set(users)].sort(), ["admin", "clerk"]);
  }],

  ["a long unbroken name leaves every header within reach", async (c) => {
    await logIn(c.p, c.baseOf("altered"), "admin");
    await filterMenu(c.p, "Inactive customers");
    await listShows(c.p, (r) => r.some((x) => x.name === LONG_NAME), "the long name");
    // Rows that scroll sideways pass under the names' column, which then
    // takes at most half the box (rows that fit their box hide nothing).
    const naming = () => c.p.evaluate(() => {
      const box = document.querySelector(".data");
      const widths = [...document.querySelectorAll(".data tr > :nth-child(2)")].map((e) => e.getBoundingClientRect().width);
      return { box: box.clientWidth, scrolls: box.scrollWidth > box.clientWidth + 1, widest: Math.max(...widths) };
    });
    const fids = await c.p.evaluate(() => [...document.querySelectorAll("th span[data-fid]")].map((s) => s.getAttribute("data-fid")));
    for (const fid of fids.filter((f) => f !== "201")) {
      const n = await naming();
      assert.ok(!n.scrolls || n.widest <= n.box / 2 + 1, `the names take ${n.widest} of ${n.box} pixels`);
      // A click by mouse: the driver refuses one that something covers.
      await c.p.click(`th span[data-fid='${fid}']`);
      await c.p.waitFor((f) => !!document.querySelector(`th[aria-sort] span[data-fid='${f}']`), [fid],
        { what: `the list sorted by column ${fid}` });
      await listShows(c.p, (r) => r.some((x) => x.name === LONG_NAME), "the long name");
    }
  }],

  ["a button's print opens its document, or offers it as a link", async (c, t) => {
    const [first] = await rows(c.p);
    await openRow(c.p, first.rec);
    const main = (await c.p.windows())[0];
    const before = await c.p.windows();
    await c.p.click("#btnPrint");
    // The document comes with the reply, after the click: a browser may
    // refuse it a window, and the page offers the link instead.
    const end = Date.now() + ms(20000);
    let how = "";
    while (!how) {
      if ((await c.p.windows()).length > before.length) how = "window";
      else if (await c.p.evaluate(() => !!document.querySelector("dialog.msgbox[open] a[href][target=_blank]"))) how = "link";
      else if (Date.now() > end) assert.fail("neither a window nor a link");
      else await new Promise((r) => setTimeout(r, 100));
    }
    if (how === "link") {
      assert.equal(await c.p.evaluate(() => document.querySelector("dialog.msgbox[open] a").textContent), "Open the document");
      await c.shot("the-link");
      await c.p.click("dialog.msgbox[open] a[href]");
    }
    t.diagnostic(`${c.engine}: the document opened ${how === "link" ? "from the page's link" : "in a window at once"}`);
    await c.p.switchToNewWindow(before);
    try {
      await c.p.waitForUrl((u) => u.pathname.endsWith("/customer.html"));
      assert.equal(await c.p.evaluate(() => document.querySelector("h1").textContent), first.name);
    } finally {
      await c.p.closeWindow();
      await c.p.switchTo(main);
    }
    assert.equal(await c.p.evaluate(() => !!document.querySelector("dialog.msgbox[open]")), false, "the link's box closes");
    await c.p.click("#cancelbn");
    await answerYes(c.p, "Discard the changes?");
    await listShows(c.p, (r) => r.length > 0, "the customers again");
  }],

  ["Exit", async (c) => {
    await sidebar(c.p, ".user-block a[href='?logout']");
    await c.p.shown("#loginform input[name=user]");
  }],
];

const slug = (s) => s.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "");

for (const c of CASES) {
  const { width, height } = c.viewport;
  test(`${c.engine}: ${c.screen} ${width}x${height}`, { timeout: ms(600000) }, async (t) => {
    const engine = await startEngine(c.engine);
    const prefix = `${c.engine}-${c.screen}`;
    for (const f of fs.readdirSync(shots)) if (f.startsWith(prefix + "-")) fs.rmSync(path.join(shots, f));
    try {
      const ctx = {
        engine: c.engine,
        p: await engine.newPage(c.viewport),
        base: watch.baseOf(c.conn),
        baseOf: (conn) => watch.baseOf(conn),
        other: await otherUser(app.baseOf(c.conn), "clerk"),
      };
      watch.take();
      let failed = false, loggedIn = true;
      for (const [i, [name, run]] of TASKS.entries()) {
        await t.test(name, { timeout: ms(180000) }, async (sub) => {
          // Every task after the login needs its session: without one each
          // would only wait out its own time.
          if (!loggedIn) return sub.skip("the login failed");
          // A task may also keep a moment of its own, under a suffix.
          ctx.shot = (suffix) => {
            const file = `${prefix}-${String(i + 1).padStart(2, "0")}-${slug(name)}${suffix ? "-" + suffix : ""}.png`;
            return ctx.p.screenshot(path.join(shots, file)).catch(() => {});
          };
          try {
            // After a task that failed, the next starts from the list.
            if (failed) await ctx.p.goto(ctx.base + "?fm=2").catch(() => {});
            failed = true;
            await run(ctx, sub);
            failed = false;
          } catch (e) {
            if (i === 0) loggedIn = false;
            throw e;
          } finally {
            await ctx.shot("");
          }
          assert.deepEqual(watch.take(), [], "failed requests and script errors");
        });
      }
    } finally {
      await engine.stop();
    }
  });
}
