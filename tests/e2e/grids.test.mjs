// The grids of a record page in Chromium: the lists fixture's item 1
// rendered by kxgridpage into editform.html of the running server's html
// folder (its Lines grid with a command bar and 100 rows, the Kinds and
// the Lines query grids). Boxes stand at their design bounds and scroll
// with their header in view; "More" posts the rows shown and the page's
// token to the page's own address and puts the answer where the footer
// was; a query header posts its sort fields. The fixture page has no
// record set on the server: the replies are stood in for here.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cacheEmptied, env, startApp } from "./harness.mjs";

let app;
let bounds;
let page;
const posted = [];

before(async () => {
  app = await startApp("grids");
  // The page's thumbnails go into the server's cache folder, once the server
  // has emptied it.
  await cacheEmptied(app);
  const out = execFileSync(env("KXGRIDPAGE"), [app.dir, "grids-fixture.html"], {
    env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" },
    encoding: "utf8",
  });
  bounds = out.trim().split("\n").map((l) => JSON.parse(l));
  ({ page } = await app.newPage({ viewport: { width: 1400, height: 1000 } }));
  await page.route(/&(tablefetch|queryfetch)$|&sort$/, (route) => {
    const r = route.request();
    posted.push({ url: new URL(r.url()).search, body: r.postData() });
    const rows = r.url().endsWith("fetch")
      ? "<tr><td><img class=edit src=\"/img/edit.svg\"><td>fetched</td></tr>"
      : "";
    route.fulfill({ status: 222, body: rows });
  });
  // The record page's own address, which the sort command extends.
  await page.goto(new URL("/html/grids-fixture.html?fm=1&rec=1", app.base).href);
  await page.waitForLoadState("load");
});
after(async () => { if (app) await app.stop(); });

test("grid boxes stand at their design bounds and scroll under a fixed header", async () => {
  const boxes = await page.evaluate((list) => {
    const o = document.querySelector(".record").getBoundingClientRect();
    return list.map((b) => {
      const r = document.getElementById(b.id).getBoundingClientRect();
      return { id: b.id, left: r.left - o.left, top: r.top - o.top, width: r.width, height: r.height };
    });
  }, bounds);
  const near = (a, b) => Math.abs(a - b) <= 1;
  for (let i = 0; i < bounds.length; i++) {
    const d = bounds[i], b = boxes[i];
    assert.ok(near(b.left, d.left) && near(b.top, d.top) && near(b.width, d.width) && near(b.height, d.height),
      `${d.id} at ${b.left},${b.top} ${b.width}x${b.height}, designed ${d.left},${d.top} ${d.width}x${d.height}`);
  }
  const sticky = await page.evaluate(() => {
    const box = document.getElementById("t2");
    box.scrollTop = 600;
    const th = box.querySelector("thead th").getBoundingClientRect();
    const res = { scrolls: box.scrollHeight > box.clientHeight, thTop: th.top, boxTop: box.getBoundingClientRect().top };
    box.scrollTop = 0;
    return res;
  });
  assert.ok(sticky.scrolls, "100 rows scroll inside the box");
  assert.ok(Math.abs(sticky.thTop - sticky.boxTop) <= 2, "the header stays at the top");
  // The current row is marked; the sub-form grid's command bar carries the
  // append button, while the query over the sub-form's rows offers none:
  // those rows have no record page of their own.
  assert.equal(await page.locator("#t2 tbody tr.sel").count(), 1);
  assert.equal(await page.locator(".gridcmd button:text-is('Append')").count(), 1);
  assert.equal(await page.locator("#q5 img.edit").count(), 0);
});

test("More posts the rows shown and the token and replaces the footer", async () => {
  const fresh = await page.getAttribute("#datastate", "data-fresh");
  assert.equal(await page.locator("#t2 tbody tr").count(), 101);
  await page.click("#t2 tr.gridbns button:text-is('More')");
  await page.waitForSelector("#t2 tbody tr:last-child td:text-is('fetched')");
  assert.deepEqual(posted.splice(0), [{ url: "?fm=1&rec=1&tablefetch", body: `id=2&skip=100&fresh=${fresh}` }]);
  assert.equal(await page.locator("#t2 tr.gridbns").count(), 0);
  assert.equal(await page.locator("#t2 tbody tr").count(), 101);

  await page.click("#q5 tr.gridbns button:text-is('More')");
  await page.waitForSelector("#q5 tbody tr:last-child td:text-is('fetched')");
  assert.deepEqual(posted.splice(0), [{ url: "?fm=1&rec=1&queryfetch", body: `id=5&skip=100&fresh=${fresh}` }]);
});

test("a query header posts the query, the column, its order and Ctrl", async () => {
  const fresh = await page.getAttribute("#datastate", "data-fresh");
  // The record page applies the reply as a page update, in place.
  await Promise.all([
    page.waitForResponse(/&sort$/),
    page.click("#q1 thead span[data-fid='f2']", { modifiers: ["Control"] }),
  ]);
  assert.deepEqual(posted.splice(0), [
    { url: "?fm=1&rec=1&sort", body: `fresh=${fresh}&qid=1&fid=f2&order=1&add=1` },
  ]);
});
