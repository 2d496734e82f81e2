// A design whose database module does not compile: after the login the
// browser lands on the compile-error page, which names the module and the
// place of the error.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, logIn } from "./harness.mjs";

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

// The demo's extension module Money declares DISCOUNT and MoneyWeb binds it:
// the customer page's label computes 5 % of the credit limit, and the clerk,
// who may not see the credit limit, does not see the label either. The
// status label computes from the record as well.
test("a customer's label shows what the extension function computes", { timeout: 60000 }, async () => {
  const app = await startApp("discount");
  try {
    for (const [user, shown] of [["admin", true], ["clerk", false]]) {
      const { page } = await logIn(app, user);
      const reply = await page.goto(app.base + "?fm=2&rec=1");
      assert.equal(reply.status(), 200);
      const label = page.locator("#lblDiscount");
      // The status label beside it computes too, and nothing failed.
      assert.match(await page.locator("#lblStatus").innerText(), /^Active since \d/);
      assert.equal(await page.locator("#errs").innerHTML(), "");
      if (shown) {
        assert.match(await label.innerText(), /^125([,.]0+)?$/);
      } else {
        assert.equal(await label.count(), 0, "a hidden control is an empty box");
      }
    }
  } finally {
    await app.stop();
  }
});

// A form module whose FORM_CREATE raises: the record page still opens and
// shows the raised exception's message among its errors.
test("a form module's FORM_CREATE error shows on the record page", { timeout: 60000 }, async () => {
  const app = await startApp("formcreate", {
    editDesign: (design) => {
      fs.writeFileSync(path.join(design, "scripts", "Customers.pas"),
        "procedure FORM_CREATE;\nbegin\n  raise Exception.Create('no customers today');\nend;\n\nbegin\nend.\n");
    },
  });
  try {
    const { page } = await logIn(app, "admin");
    const reply = await page.goto(app.base + "?fm=2&rec=1");
    assert.equal(reply.status(), 200);
    const errs = await page.locator("#errs").innerText();
    assert.match(errs, /no customers today/);
  } finally {
    await app.stop();
  }
});

// The demo's Customers module starts a new customer active (the design
// gives the check box no default): the new record's page shows it ticked,
// and without the module it is not.
test("the demo's customers module starts a new customer active", { timeout: 90000 }, async () => {
  const cases = [
    ["the demo's module", undefined, true],
    ["no module", (design) => {
      fs.writeFileSync(path.join(design, "scripts", "Customers.pas"), "begin\nend.\n");
    }, false],
  ];
  for (const [name, editDesign, active] of cases) {
    const app = await startApp("newcustomer", editDesign ? { editDesign } : {});
    try {
      const { page } = await logIn(app, "admin");
      await Promise.all([
        page.waitForURL((u) => /^\?fm=2&rec=\d+$/.test(u.search), { timeout: 10000 }),
        page.click("#addbn"),
      ]);
      await page.waitForSelector("#datastate", { state: "attached" });
      assert.equal(await page.locator("#datastate").getAttribute("data-state"), "insert", name);
      assert.equal(await page.locator("#f204").isChecked(), active, name);
      assert.equal(await page.locator("#errs").innerHTML(), "", name);
      // The status label computes from the value the module set.
      assert.equal(/^Active since/.test(await page.locator("#lblStatus").innerText()), active, name);
    } finally {
      await app.stop();
    }
  }
});
