// A design whose database module does not compile: after the login the
// browser lands on the compile-error page, which names the module and the
// place of the error.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp } from "./harness.mjs";

test("a login to a design with a script error shows the compile-error page", { timeout: 60000 }, async () => {
  const app = await startApp("scripts", {
    editDesign: (design) => {
      fs.writeFileSync(path.join(design, "scripts", "WebMain.pas"), "procedure DATABASE_OPEN;\nbegin\n  NoSuchThing;\nend;\n");
    },
  });
  try {
    const page = await (await app.browser.newContext()).newPage();
    await page.goto(app.base);
    await page.waitForSelector("#loginform input[name=user]");
    await page.fill("input[name=user]", "admin");
    await page.fill("input[name=pwd]", "admin");
    await Promise.all([
      page.waitForURL((u) => u.search === "?compileerror", { timeout: 20000 }),
      page.click("#submit"),
    ]);
    await page.waitForLoadState("domcontentloaded");
    assert.equal(await page.title(), "Compile error");
    const text = await page.locator("body").innerText();
    assert.match(text, /WebMain\(3:3\): Unknown identifier 'NoSuchThing'/);
  } finally {
    await app.stop();
  }
});
