// The login as a person does it: headless Chromium opens the demo
// application's address on a real kxwebsrv, types the demo user and password
// into the login page and must land on the start page with a session, under
// a browser id issued by the login itself.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, ms } from "./harness.mjs";

test("a browser logs in to the demo application and lands on its start page", { timeout: ms(60000) }, async () => {
  const app = await startApp("login");
  try {
    const { context, page } = await app.newPage();
    const base = app.base;

    await page.goto(base);
    await page.waitForSelector("#loginform input[name=user]");
    const before = (await context.cookies()).find((c) => c.name === "demo_browserid");
    assert.ok(before && before.value, "the login page sets the browser id cookie");

    await page.fill("input[name=user]", "admin");
    await page.fill("input[name=pwd]", "admin");
    await Promise.all([
      // The first tab of the administrators' interface is the start page.
      page.waitForURL((u) => u.search === "?fm=2", { timeout: ms(20000) }),
      page.click("#submit"),
    ]);
    await page.waitForLoadState("domcontentloaded");

    // KX_E2E_SCREENSHOT=file.png keeps a picture of the page after login.
    if (process.env.KX_E2E_SCREENSHOT) await page.screenshot({ path: process.env.KX_E2E_SCREENSHOT });
    assert.equal(await page.locator("#loginform").count(), 0, "the page after login is not the login page");
    const after = (await context.cookies()).find((c) => c.name === "demo_browserid");
    assert.ok(after && after.value, "the browser id cookie is set after login");
    assert.notEqual(after.value, before.value, "the login issues a new browser id");

    // The session answers under the new id: the bare connection address is
    // now a refresh page to the start URL, not the login page.
    const root = await page.goto(base);
    assert.ok(root.ok());
    assert.equal(await page.locator("#loginform").count(), 0, "the session is kept");

    const log = fs.readFileSync(path.join(app.dir, "kxwebsrv.log"), "utf8");
    assert.match(log, /Login \[admin\] complete\. Session count: 1/);
  } finally {
    await app.stop();
  }
});
