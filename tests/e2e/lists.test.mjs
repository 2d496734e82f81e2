// The demo's form lists in Chromium: twenty customers to a page with the
// pager's buttons, thumbnails loaded from the session's cache folder,
// inactive customers coloured, the clerk's list without the credit limit
// and without delete icons, the products without an add button and with
// view icons, a header click posting the sort fields, the delete icon
// posting formdel, row links to the record pages, and the filter menu.
// The commands the list posts come with their own pages; here their
// replies are stood in for, so that only what the page sends is checked.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, logIn as logInAs, ms, answerQuestions } from "./harness.mjs";

let app;
before(async () => { app = await startApp("lists"); });
after(async () => { if (app) await app.stop(); });

const logIn = (user) => logInAs(app, user);

function listOf(page) {
  return page.evaluate(() => ({
    headers: [...document.querySelectorAll(".data thead th")].map((th) => th.textContent),
    rows: document.querySelectorAll(".data tbody tr").length,
    links: [...document.querySelectorAll(".data tbody tr td:first-child a")].map((a) => a.getAttribute("href")),
    icons: [...new Set([...document.querySelectorAll(".data tbody a img")].map((i) => i.getAttribute("src")))],
    deletes: document.querySelectorAll(".data tbody img.del").length,
    add: document.getElementById("addbn") !== null,
    // The page shown is a mark; its name's words for a screen reader aside.
    pager: [...document.querySelectorAll(".pages > button, .pages > span")].map((b) =>
      (b.tagName === "SPAN" ? `(${[...b.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join("")})`
        : b.textContent) + (b.disabled ? "-" : "")),
  }));
}

test("admin pages through the customers", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    let l = await listOf(page);
    assert.deepEqual(l.headers, ["Actions", "Name", "City", "Credit limit", "Photo"]);
    assert.equal(l.rows, 20);
    assert.deepEqual(l.pager, ["|<-", "<-", "(1)", "2", "3", ">", ">|"]);
    assert.ok(l.add, "the add button");
    assert.equal(l.deletes, 20);
    assert.deepEqual(l.icons, ["/img/edit.svg"]);
    for (const href of l.links) assert.match(href, /^\?fm=2&rec=\d+$/);

    // The thumbnails come from the session's cache folder and load.
    const thumbs = await page.evaluate(() =>
      [...document.querySelectorAll(".data img.thumb")].map((i) => ({ src: new URL(i.src).pathname, w: i.naturalWidth })));
    assert.ok(thumbs.length >= 1, "some customers have photos");
    for (const t of thumbs) {
      assert.match(t.src, /^\/cache\//);
      assert.ok(t.w > 0, `${t.src} loaded`);
    }

    // Inactive customers carry the colour rule's class and its colour.
    await page.mouse.move(0, 0);
    const coloured = await page.evaluate(() =>
      [...document.querySelectorAll(".data tbody tr.fm2tr0")].map((tr) => getComputedStyle(tr.cells[1]).backgroundColor));
    assert.ok(coloured.length >= 1, "inactive customers on page 1");
    for (const c of coloured) assert.equal(c, "rgb(240, 216, 216)");

    await Promise.all([page.waitForURL((u) => u.search === "?fm=2&pg=2"), page.click(".pages button:text-is('>')")]);
    l = await listOf(page);
    assert.equal(l.rows, 20);
    assert.deepEqual(l.pager, ["|<", "<", "1", "(2)", "3", ">", ">|"]);
    await Promise.all([page.waitForURL((u) => u.search === "?fm=2&pg=3"), page.click(".pages button:text-is('>|')")]);
    l = await listOf(page);
    assert.equal(l.rows, 5);
    assert.deepEqual(l.pager, ["|<", "<", "1", "2", "(3)", ">-", ">|-"]);
  } finally {
    await context.close();
  }
});

test("the clerk sees no credit limits, no delete icons and only views products", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("clerk");
  try {
    let l = await listOf(page);
    assert.deepEqual(l.headers, ["Actions", "Name", "City", "Photo"]);
    assert.equal(l.deletes, 0);
    assert.ok(l.add, "clerks may add customers");
    assert.deepEqual(l.icons, ["/img/edit.svg"]);
    await page.goto(new URL("?fm=4", app.base).href);
    l = await listOf(page);
    assert.ok(!l.add, "no add button on products");
    assert.ok(l.rows > 0);
    assert.deepEqual(l.icons, ["/img/view.svg"]);
    assert.equal(l.deletes, 0);
  } finally {
    await context.close();
  }
});

test("headers, delete icons and the filter menu post and open what they should", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    const posted = [];
    // The sort and delete commands come with their own pages: stand in
    // for their empty success replies.
    await page.route(/\?fm=2(&pg=\d+)?&sort$|&formdel$/, (route) => {
      posted.push({ url: new URL(route.request().url()).search, body: route.request().postData() });
      route.fulfill({ status: 222, body: "" });
    });

    await Promise.all([page.waitForEvent("load"), page.click(".data thead span[data-fid='201']")]);
    await Promise.all([
      page.waitForEvent("load"),
      page.click(".data thead span[data-fid='206']", { modifiers: ["Control"] }),
    ]);
    assert.deepEqual(posted.splice(0), [
      { url: "?fm=2&sort", body: "id=201&order=&add=0" },
      { url: "?fm=2&sort", body: "id=206&order=&add=1" },
    ]);

    await answerQuestions(page);
    const firstRec = await page.evaluate(() =>
      new URLSearchParams(document.querySelector(".data tbody a").getAttribute("href").slice(1)).get("rec"));
    await Promise.all([page.waitForEvent("load"), page.click(".data tbody tr:first-child img.del")]);
    assert.deepEqual(posted.splice(0), [{ url: `?fm=2&rec=${firstRec}&formdel`, body: null }]);

    assert.equal(await page.isVisible("#filters"), false);
    await page.click("#fltbn");
    assert.equal(await page.isVisible("#filters"), true);
    const links = await page.evaluate(() =>
      [...document.querySelectorAll("#filters a")].map((a) => [a.textContent, a.getAttribute("href")]));
    assert.deepEqual(links, [
      ["Customers", "?fm=2&flt=2"],
      ["Orders", "?fm=2&flt=3"],
      ["All customers", "?fm=2&fltpr=0"],
      ["Active customers", "?fm=2&fltpr=1"],
      ["Inactive customers", "?fm=2&fltpr=2"],
      ["Clear all filters", "?fm=2&fltclr"],
    ]);
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#filters"), false);

    await Promise.all([
      page.waitForURL((u) => /^\?fm=2&rec=\d+$/.test(u.search)),
      page.click(".data tbody tr:first-child a"),
    ]);
  } finally {
    await context.close();
  }
});
