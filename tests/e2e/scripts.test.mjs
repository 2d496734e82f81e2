// Designs with script errors and the demo's extension and form modules in
// Chromium. One server serves the demo and, as connections of their own,
// the designs whose scripts are changed: each is built before the server
// starts.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, logIn, ms } from "./harness.mjs";

const script = (name, text) => (design) => {
  fs.writeFileSync(path.join(design, "scripts", name), text);
};

let app;
before(async () => {
  app = await startApp("scripts", {
    connections: {
      // The database module does not compile.
      compileerror: script("WebMain.pas", "procedure DATABASE_OPEN;\nbegin\n  NoSuchThing;\nend;\n"),
      // The customers' FORM_CREATE raises.
      formcreate: script("Customers.pas",
        "procedure FORM_CREATE;\nbegin\n  raise Exception.Create('no customers today');\nend;\n\nbegin\nend.\n"),
      // The customers' module is empty.
      nomodule: script("Customers.pas", "begin\nend.\n"),
    },
  });
});
after(async () => { if (app) await app.stop(); });

// A design whose database module does not compile: after the login the
// browser lands on the compile-error page, which names the module and the
// place of the error.
test("a login to a design with a script error shows the compile-error page", { timeout: ms(60000) }, async () => {
  const { context, page } = await app.newPage();
  try {
    await page.goto(app.baseOf("compileerror"));
    await page.waitForSelector("#loginform input[name=user]");
    await page.fill("input[name=user]", "admin");
    await page.fill("input[name=pwd]", "admin");
    await Promise.all([
      page.waitForURL((u) => u.search === "?compileerror", { timeout: ms(20000) }),
      page.click("#submit"),
    ]);
    await page.waitForLoadState("domcontentloaded");
    assert.equal(await page.title(), "Compile error");
    const text = await page.locator("body").innerText();
    assert.match(text, /WebMain\(3:3\): Unknown identifier 'NoSuchThing'/);
  } finally {
    await context.close();
  }
});

// The demo's extension module Money declares DISCOUNT and MoneyWeb binds it:
// the customer page's label computes 5 % of the credit limit, and the clerk,
// who may not see the credit limit, does not see the label either. The
// status label computes from the record as well.
test("a customer's label shows what the extension function computes", { timeout: ms(60000) }, async () => {
  for (const [user, shown] of [["admin", true], ["clerk", false]]) {
    const { context, page } = await logIn(app, user);
    try {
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
    } finally {
      await context.close();
    }
  }
});

// A form module whose FORM_CREATE raises: the record page still opens and
// shows the raised exception's message among its errors.
test("a form module's FORM_CREATE error shows on the record page", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn(app, "admin", undefined, "formcreate");
  try {
    const reply = await page.goto(app.baseOf("formcreate") + "?fm=2&rec=1");
    assert.equal(reply.status(), 200);
    const errs = await page.locator("#errs").innerText();
    assert.match(errs, /no customers today/);
  } finally {
    await context.close();
  }
});

// The demo's Customers module starts a new customer active (the design
// gives the check box no default): the new record's page shows it ticked,
// and without the module it is not.
test("the demo's customers module starts a new customer active", { timeout: ms(90000) }, async () => {
  const cases = [
    ["the demo's module", "demo", true],
    ["no module", "nomodule", false],
  ];
  for (const [name, conn, active] of cases) {
    const { context, page } = await logIn(app, "admin", undefined, conn);
    try {
      await Promise.all([
        page.waitForURL((u) => /^\?fm=2&rec=\d+$/.test(u.search), { timeout: ms(10000) }),
        page.click("#addbn"),
      ]);
      await page.waitForSelector("#datastate", { state: "attached" });
      assert.equal(await page.locator("#datastate").getAttribute("data-state"), "insert", name);
      assert.equal(await page.locator("#f204").isChecked(), active, name);
      assert.equal(await page.locator("#errs").innerHTML(), "", name);
      // The status label computes from the value the module set.
      assert.equal(/^Active since/.test(await page.locator("#lblStatus").innerText()), active, name);
    } finally {
      await context.close();
    }
  }
});
