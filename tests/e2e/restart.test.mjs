// A logged-in browser across a restart of the database server, on a private
// Firebird server of this file's own: while the server is down a page says
// the database cannot be reached; once it is back the same session goes on
// without a new login and saves a record. A save of an edit that a crash of
// the server cut off says that the connection was lost, and the page then
// loads the record as stored.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, startDatabaseServer, logIn, ms, openRecord, answerQuestions } from "./harness.mjs";

let db;
let app;
before(async () => {
  db = await startDatabaseServer("restart");
  app = await startApp("restart", { databaseServer: db.dir });
});
after(async () => {
  if (app) await app.stop();
  if (db) await db.remove();
});

const openCustomer = (page, id) => openRecord(app, page, 2, id);

// Types Value into the field and waits for the server's answer to it.
async function change(page, selector, value) {
  const [reply] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
    page.fill(selector, value).then(() => page.$eval(selector, (el) => el.blur())),
  ]);
  assert.equal(reply.status(), 222, selector + ": " + (await reply.text()));
}

test("a browser keeps its session across the database server's restart", { timeout: ms(120000) }, async () => {
  const { context, page } = await logIn(app, "admin");
  try {
    await answerQuestions(page);
    await db.stop();
    const down = await page.goto(app.base + "?fm=2");
    assert.equal(down.status(), 503);
    assert.match(await page.content(), /Cannot connect to the database/);

    await db.start();
    const up = await page.goto(app.base + "?fm=2");
    assert.equal(up.status(), 200);
    assert.equal(await page.locator("#loginform").count(), 0, "no new login");
    await openCustomer(page, 4);
    await change(page, "#f201", "Saved after the restart");
    await Promise.all([
      page.waitForURL((u) => u.search === "?fm=2", { timeout: ms(10000) }),
      page.click("#okbn"),
    ]);
    await openCustomer(page, 4);
    assert.equal(await page.inputValue("#f201"), "Saved after the restart");
  } finally {
    await context.close();
  }
});

test("a save cut off by the database server's crash says so and the record loads afresh", { timeout: ms(120000) }, async () => {
  const { context, page } = await logIn(app, "admin");
  try {
    await answerQuestions(page);
    await openCustomer(page, 5);
    const stored = await page.inputValue("#f201");
    await change(page, "#f201", "Lost with the connection");
    await db.kill();
    await db.start();
    const [reply] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&post")),
      page.click("#okbn"),
    ]);
    assert.equal(reply.status(), 223);
    const box = await page.waitForSelector("dialog.msgbox");
    assert.equal(await box.evaluate((d) => d.querySelector(".msgbox-text").textContent),
      "The connection to the database was lost. Make your changes again.");
    // Closing the box loads the page again, with the record as stored.
    await Promise.all([page.waitForEvent("load"), page.click("dialog.msgbox button")]);
    await page.waitForSelector("#datastate", { state: "attached" });
    assert.equal(await page.inputValue("#f201"), stored);
  } finally {
    await context.close();
  }
});
