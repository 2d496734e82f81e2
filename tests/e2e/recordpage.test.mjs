// The record page in Chromium: a demo customer opens from its URL with its
// values, buttons and data state; the clerk sees no credit limit and no
// delete button; the page update applier puts values, labels, errors,
// pictures and message boxes in place; a refused command shows its error;
// cancel goes back to where the record was opened from.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./harness.mjs";

let app;
before(async () => { app = await startApp("recordpage"); });
after(async () => { if (app) await app.stop(); });

async function logIn(user) {
  const context = await app.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(app.base);
  await page.waitForSelector("#loginform input[name=user]");
  await page.fill("input[name=user]", user);
  await page.fill("input[name=pwd]", user);
  await Promise.all([
    page.waitForURL((u) => u.search === "?fm=2", { timeout: 20000 }),
    page.click("#submit"),
  ]);
  return { context, page };
}

async function openCustomer(page, id) {
  const reply = await page.goto(app.base + "?fm=2&rec=" + id);
  assert.equal(reply.status(), 200);
  await page.waitForSelector("#datastate", { state: "attached" });
}

test("admin: a customer opens with its values and buttons", async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 1);
    const p = await page.evaluate(() => ({
      title: document.title,
      name: document.getElementById("f201").value,
      city: document.getElementById("f206").value,
      credit: !!document.getElementById("f205"),
      cancel: !!document.getElementById("cancelbn"),
      print: !!document.getElementById("printbn"),
      errs: !!document.getElementById("errs"),
      fresh: document.getElementById("datastate").dataset.fresh,
      state: document.getElementById("datastate").dataset.state,
      scripts: typeof window.okClick + typeof window.fieldChange + typeof window.applyPageUpdate,
    }));
    assert.equal(p.title, "Customer");
    assert.equal(p.name, "Corner Café");
    assert.ok(p.city.length > 0, "the city lookup shows its text");
    assert.ok(p.credit && p.cancel && p.print);
    // The block holds what the form collected while it opened (the status
    // label's built-ins may not all be there yet), so only its place is fixed.
    assert.ok(p.errs);
    assert.match(p.fresh, /^\d+$/);
    assert.ok(["edit", "view"].includes(p.state));
    assert.equal(p.scripts, "functionfunctionfunction");
  } finally {
    await context.close();
  }
});

test("clerk: no credit limit, no delete button", async () => {
  const { context, page } = await logIn("clerk");
  try {
    await openCustomer(page, 1);
    const p = await page.evaluate(() => ({
      credit: !!document.getElementById("f205"),
      del: !!document.getElementById("delbn"),
      name: document.getElementById("f201").value,
    }));
    assert.equal(p.credit, false);
    assert.equal(p.del, false);
    assert.equal(p.name, "Corner Café");
  } finally {
    await context.close();
  }
});

test("the page update is applied in place", async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 2);
    const p = await page.evaluate(() => {
      const gridBefore = document.querySelectorAll("#t3").length;
      window.applyPageUpdate({
        fields: [{ field: "f201", value: "Harbour <Bakery>" },
                 { field: "f204", value: "0" },
                 { field: "f206", key: 2, value: "South" }],
        images: [{ field: "f207", src: "/cache/x.png" }],
        labels: [], props: [{ name: "Edit1", type: "TkxEdit", prop: "visible", value: "0" }],
        tables: [{ table: "t3", html: "" }], queries: [], pivots: [],
        errors: [{ msg: "Name &lt;required&gt;", id: 201 }],
      });
      const img = document.getElementById("f207");
      const key = document.querySelector("input[type=hidden][name=f206]");
      return {
        name: document.getElementById("f201").value,
        active: document.getElementById("f204").checked,
        key: key ? key.value : null,
        city: document.getElementById("f206").value,
        img: img ? img.getAttribute("src") : null,
        errs: document.getElementById("errs").innerHTML,
        errsShown: getComputedStyle(document.getElementById("errs")).display !== "none",
        marked: document.getElementById("f201").classList.contains("err"),
        grid: document.querySelectorAll("#t3").length === gridBefore,
      };
    });
    assert.equal(p.name, "Harbour <Bakery>");
    assert.equal(p.active, false);
    assert.equal(p.key, "2");
    assert.equal(p.city, "South");
    assert.match(p.img, /^\/cache\/x\.png\?v=\d+$/, "a picture address gets a changing suffix");
    assert.equal(p.errs, "Name &lt;required&gt;<br>");
    assert.ok(p.errsShown && p.marked);
    assert.ok(p.grid, "an empty grid text keeps the grid shown");

    // A message box; its button posts the answer.
    await page.evaluate(() => window.applyPageUpdate({
      msgInfo: { type: 2, msg: "Saved<br>twice", title: "Note", buttons: ["ok"] },
      fields: [], images: [], labels: [], props: [], tables: [], queries: [], pivots: [], errors: [],
    }));
    const box = await page.waitForSelector("dialog.msgbox");
    assert.equal(await box.evaluate((d) => d.querySelector(".msgbox-text").innerHTML), "Saved<br>twice");
    const [req] = await Promise.all([
      page.waitForRequest((r) => r.url().includes("msgbnclick")),
      page.click("dialog.msgbox button[data-answer=ok]"),
    ]);
    assert.match(req.postData(), /^fresh=\d+&bn=okbn$/);
  } finally {
    await context.close();
  }
});

test("a field change posts the field first; a refused one shows its error", async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 3);
    const [req, reply] = await Promise.all([
      page.waitForRequest((r) => r.url().endsWith("?fm=2&rec=3&fieldchange")),
      page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
      page.evaluate(() => {
        const el = document.getElementById("f201");
        el.value = "Renamed";
        window.fieldChange(el);
      }),
    ]);
    assert.match(req.postData(), /^f201=Renamed&fresh=\d+$/);
    if (reply.status() === 223) {
      // The record is not open for editing: the error is shown.
      const box = await page.waitForSelector("dialog.msgbox");
      assert.match(await box.textContent(), /Can not change the record/);
    } else {
      assert.equal(reply.status(), 222);
    }
  } finally {
    await context.close();
  }
});

test("cancel goes back to where the record was opened from", async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 1);
    // The customer opens for editing, and its form asks before a cancel.
    const asked = [];
    page.on("dialog", (d) => {
      asked.push(d.message());
      d.accept();
    });
    await Promise.all([
      page.waitForURL((u) => u.search === "?fm=2", { timeout: 10000 }),
      page.click("#cancelbn"),
    ]);
    assert.deepEqual(asked, ["Discard the changes?"]);
    // The record set went with the cancel: a new page opens it again.
    await openCustomer(page, 1);
    assert.equal(await page.inputValue("#f201"), "Corner Café");
  } finally {
    await context.close();
  }
});
