// The record page in Chromium: a demo customer opens from its URL with its
// values, buttons and data state; the clerk sees no credit limit and no
// delete button; the page update applier puts values, labels, errors,
// pictures and message boxes in place; a refused command shows its error;
// cancel goes back to where the record was opened from; a print waits for
// the change on its way, and a double click deletes one grid row.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, logIn as logInAs, requestsSeen, ms, openRecord, answerQuestions } from "./harness.mjs";

let app;
before(async () => { app = await startApp("recordpage"); });
after(async () => { if (app) await app.stop(); });

const logIn = (user) => logInAs(app, user);

const openCustomer = (page, id) => openRecord(app, page, 2, id);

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
      errs: document.getElementById("errs") && document.getElementById("errs").innerHTML,
      fresh: document.getElementById("datastate").dataset.fresh,
      state: document.getElementById("datastate").dataset.state,
      scripts: typeof window.okClick + typeof window.fieldChange + typeof window.applyPageUpdate,
    }));
    assert.equal(p.title, "Customer");
    assert.equal(p.name, "Corner Café");
    assert.ok(p.city.length > 0, "the city lookup shows its text");
    assert.ok(p.credit && p.cancel && p.print);
    // Everything the form computes while it opens succeeds: no errors.
    assert.equal(p.errs, "");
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
        // The messages, without the box's own close button.
        errs: document.getElementById("errs").innerHTML.replace(/<button[^>]*class="errs-close"[^>]*>.*?<\/button>/, ""),
        closes: document.querySelectorAll("#errs button.errs-close").length,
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
    assert.equal(p.closes, 1, "the errors box has its close button");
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
    const asked = await answerQuestions(page);
    await Promise.all([
      page.waitForURL((u) => u.search === "?fm=2", { timeout: ms(10000) }),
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

// --- editing flows: each works on a customer of its own (4 to 8) or on a
// new one, so the cases above keep their sample values ---

// Sets a control's text as the user does and waits for the page update.
async function change(page, selector, value) {
  const [reply] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
    // Leaving the control fires its change, once, as for a user.
    page.fill(selector, value).then(() => page.$eval(selector, (el) => el.blur())),
  ]);
  assert.equal(reply.status(), 222, selector + ": " + (await reply.text()));
  return reply;
}

// Clicks a button of the record page and waits for the back navigation to
// the customers' list.
async function clickAndBack(page, selector) {
  await Promise.all([
    page.waitForURL((u) => u.search === "?fm=2", { timeout: ms(10000) }),
    page.click(selector),
  ]);
}

// The reply arrives before the page has applied it: wait for what it shows.
async function shows(page, selector, text, prop = "value") {
  await page.waitForFunction(([sel, t, p]) => {
    const el = document.querySelector(sel);
    return el && el[p] === t;
  }, [selector, text, prop], { timeout: ms(5000) }).catch(() => {});
  return page.$eval(selector, (el, p) => el[p], prop);
}

function values(page) {
  return page.evaluate(() => ({
    name: document.getElementById("f201").value,
    since: document.getElementById("f202").value,
    credit: document.getElementById("f205").value,
    active: document.getElementById("f204").checked,
    city: document.getElementById("f206").value,
    cityKey: document.querySelector("input[type=hidden][name=f206]").value,
    status: document.getElementById("lblStatus").textContent,
    state: document.getElementById("datastate").dataset.state,
  }));
}

test("admin: a customer's changes are shown in place, saved and kept", async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2");
    await openCustomer(page, 4);
    await change(page, "#f201", "Blue Door Diner");
    // The date typed, then picked from the calendar.
    await change(page, "#f202", "15.03.2020");
    assert.equal(await shows(page, "#f202", "15.03.2020"), "15.03.2020");
    const [picked] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
      page.click("#f202 + button.editbn").then(() => page.click(".picker.calendar td.day[data-day='20']")),
    ]);
    assert.equal(picked.status(), 222);
    assert.equal(await shows(page, "#f202", "20.03.2020"), "20.03.2020");
    await change(page, "#f205", "1 500,5");
    // Active off: the status label follows.
    const [active] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
      page.click("#f204"),
    ]);
    assert.equal(active.status(), 222);
    assert.match(await active.text(), /"labels":\[\{"fieldName":"Status"/);
    assert.equal(await shows(page, "#lblStatus", "Inactive", "textContent"), "Inactive");
    // The city through the lookup's key input, as its list sets it.
    const [city] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&fieldchange")),
      page.evaluate(() => {
        const key = document.querySelector("input[type=hidden][name=f206]");
        key.value = "4";
        key.dispatchEvent(new Event("change"));
      }),
    ]);
    assert.equal(city.status(), 222);
    assert.equal(await shows(page, "#f206", "North\\Oakham"), "North\\Oakham");
    const shown = await values(page);

    await clickAndBack(page, "#okbn");
    await openCustomer(page, 4);
    const kept = await values(page);
    assert.deepEqual(kept, shown);
    assert.deepEqual(
      { name: kept.name, since: kept.since, active: kept.active, cityKey: kept.cityKey },
      { name: "Blue Door Diner", since: "20.03.2020", active: false, cityKey: "4" });
    assert.match(kept.credit, /^1 ?500,50$/);
  } finally {
    await context.close();
  }
});

test("admin: an order row's quantity recomputes its sum and is saved", async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 2);
    const row = app.base + "?fm=2&rec=2&tbl=3&row=3";
    await page.goto(row);
    await page.waitForSelector("#f302");
    const reply = await change(page, "#f302", "3");
    assert.match(await reply.text(), /"field":"f304"/);
    assert.match(await shows(page, "#f304", "55,50"), /^55,50?$/);
    // The row goes into the customer, which saves it.
    await Promise.all([
      page.waitForURL((u) => u.search === "?fm=2&rec=2", { timeout: ms(10000) }),
      page.click("#okbn"),
    ]);
    await page.waitForSelector("#datastate", { state: "attached" });
    await clickAndBack(page, "#okbn");
    await openCustomer(page, 2);
    await page.goto(row);
    await page.waitForSelector("#f302");
    assert.equal(await page.inputValue("#f302"), "3");
    assert.match(await page.inputValue("#f304"), /^55,50?$/);
  } finally {
    await context.close();
  }
});

// WCAG's contrast ratio of two CSS colours (rgb() texts).
const contrast = (page, a, b) => page.evaluate(([x, y]) => {
  const lum = (c) => {
    const p = c.match(/[\d.]+/g).slice(0, 3).map(Number).map((v) => {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
  };
  const [l1, l2] = [lum(x), lum(y)].sort((m, n) => n - m);
  return (l1 + 0.05) / (l2 + 0.05);
}, [a, b]);

test("admin: an empty name is refused with its error seen and the field marked", async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 5);
    assert.equal(await page.getAttribute("#f201", "aria-required"), "true", "Name is required");
    const before = await page.evaluate(() => document.getElementById("f201").getBoundingClientRect().top);
    await change(page, "#f201", "");
    const [reply] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("&post")),
      page.click("#okbn"),
    ]);
    assert.equal(reply.status(), 224);
    await page.waitForSelector("#f201.err", { timeout: ms(5000) }).catch(() => {});
    const p = await page.evaluate(() => ({
      errs: document.getElementById("errs").textContent,
      shown: getComputedStyle(document.getElementById("errs")).display !== "none",
      marked: document.getElementById("f201").classList.contains("err"),
      invalid: document.getElementById("f201").getAttribute("aria-invalid"),
      alert: document.getElementById("errs").getAttribute("role"),
      focused: document.activeElement && document.activeElement.id,
      search: location.search,
    }));
    assert.match(p.errs, /Name/);
    assert.ok(p.shown && p.marked);
    // Seen: the box is an error's (its text and sign readable on it, its
    // frame distinct from the page), the field has a clear mark, and
    // nothing on the page moved.
    const look = await page.evaluate(() => {
      const box = getComputedStyle(document.getElementById("errs"));
      const sign = getComputedStyle(document.getElementById("errs"), "::before");
      const field = getComputedStyle(document.getElementById("f201"));
      return {
        text: box.color, background: box.backgroundColor, frame: box.borderLeftColor,
        signText: sign.color, signBackground: sign.backgroundColor, sign: sign.content,
        page: getComputedStyle(document.body).backgroundColor,
        mark: field.boxShadow, fieldImage: field.backgroundImage,
        top: document.getElementById("f201").getBoundingClientRect().top,
      };
    });
    assert.ok(await contrast(page, look.text, look.background) >= 4.5, JSON.stringify(look));
    assert.ok(await contrast(page, look.signText, look.signBackground) >= 4.5, JSON.stringify(look));
    assert.ok(await contrast(page, look.frame, look.page) >= 3, JSON.stringify(look));
    assert.equal(look.sign, '"!"');
    assert.match(look.mark, /2px/, "a frame two pixels wide");
    assert.match(look.fieldImage, /^url\(/, "and the sign of a fault");
    assert.equal(look.top, before, "the page does not jump");
    // Screen readers hear the message and land on the field at fault.
    assert.equal(p.invalid, "true");
    assert.equal(p.alert, "alert");
    assert.equal(p.focused, "f201", "the focus moves to the first field at fault");
    assert.equal(p.search, "?fm=2&rec=5", "the page stays");
    await answerQuestions(page);
    await page.click("#cancelbn");
    await page.waitForURL((u) => u.search !== "?fm=2&rec=5");
    await openCustomer(page, 5);
    assert.equal(await page.inputValue("#f201"), "Morning Roast");
  } finally {
    await context.close();
  }
});

test("admin: a confirmed cancel leaves the customer unchanged", async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2");
    await openCustomer(page, 6);
    await change(page, "#f201", "Never saved");
    const asked = await answerQuestions(page);
    await clickAndBack(page, "#cancelbn");
    assert.deepEqual(asked, ["Discard the changes?"]);
    await openCustomer(page, 6);
    assert.equal(await page.inputValue("#f201"), "Station Kiosk");
  } finally {
    await context.close();
  }
});

test("admin: a new customer from the list shows its defaults and is saved", async () => {
  const { context, page } = await logIn("admin");
  try {
    await Promise.all([
      page.waitForURL((u) => /^\?fm=2&rec=\d+$/.test(u.search), { timeout: ms(10000) }),
      page.click("#addbn"),
    ]);
    await page.waitForSelector("#datastate", { state: "attached" });
    const url = page.url();
    const fresh = await values(page);
    assert.equal(fresh.state, "insert");
    assert.equal(fresh.name, "");
    assert.equal(fresh.active, true, "Active defaults to on");
    await change(page, "#f201", "Night Owl Bar");
    await clickAndBack(page, "#okbn");
    assert.match(await page.content(), /Night Owl Bar/, "the list shows it");
    await page.goto(url);
    await page.waitForSelector("#datastate", { state: "attached" });
    const saved = await values(page);
    assert.equal(saved.name, "Night Owl Bar");
    assert.equal(saved.state, "edit");
  } finally {
    await context.close();
  }
});

// OK pressed while the field's change is still on its way: the save waits
// for it, and a second press sends no second save.
test("admin: a save waits for the change on its way and is sent once", async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2");
    await openCustomer(page, 7);
    await answerQuestions(page);
    // The change is held back until both clicks are done, so that the save
    // would overtake it.
    let clicked;
    const held = new Promise((r) => { clicked = r; });
    await page.route(/&fieldchange$/, async (route) => {
      await held;
      await route.continue();
    });
    const posts = [];
    page.on("request", (r) => { if (r.url().endsWith("&post")) posts.push(r.url()); });
    await page.fill("#f201", "Green Leaf Tearoom");
    await Promise.all([
      page.waitForURL((u) => u.search === "?fm=2", { timeout: ms(10000) }),
      page.dblclick("#okbn").then(clicked),
    ]);
    assert.equal(posts.length, 1, "one save");
    await page.unroute(/&fieldchange$/);
    await openCustomer(page, 7);
    assert.equal(await page.inputValue("#f201"), "Green Leaf Tearoom");
  } finally {
    await context.close();
  }
});

test("admin: a double click on cancel sends one cancel", async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2");
    await openCustomer(page, 9);
    await answerQuestions(page);
    const cancels = [];
    page.on("request", (r) => { if (r.url().endsWith("&cancel")) cancels.push(r.url()); });
    await Promise.all([
      page.waitForURL((u) => u.search === "?fm=2", { timeout: ms(10000) }),
      page.dblclick("#cancelbn"),
    ]);
    assert.equal(cancels.length, 1);
  } finally {
    await context.close();
  }
});

test("admin: a customer is deleted after the question", async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2");
    await openCustomer(page, 8);
    const asked = await answerQuestions(page);
    await clickAndBack(page, "#delbn");
    assert.deepEqual(asked, ["Delete the record?"]);
    const reply = await page.goto(app.base + "?fm=2&rec=8");
    assert.equal(reply.status(), 404);
  } finally {
    await context.close();
  }
});

// The print button lists the form's templates; one opens as a document in
// a new tab, filled from the record.
test("admin: a customer prints through its HTML template", async () => {
  const { context, page } = await logIn("admin");
  try {
    await openCustomer(page, 2);
    await page.click("#printbn");
    const [doc] = await Promise.all([
      context.waitForEvent("page"),
      page.click("#templates a:text-is('customer')"),
    ]);
    // The window opens with the click, the document follows the reply.
    await doc.waitForURL(/\/customer\.html$/);
    assert.equal(await doc.locator("h1").innerText(), "Harbour Bakery");
  } finally {
    await context.close();
  }
});

// The document is filled from the record: a change still on its way (the
// click that leaves the field sends it) goes before the print.
test("admin: a print while a change is on its way shows the change", async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?fm=2");
    await openCustomer(page, 10);
    // The change is held back until the template is chosen.
    let chosen;
    const held = new Promise((r) => { chosen = r; });
    await page.route(/&fieldchange$/, async (route) => {
      await held;
      await route.continue();
    });
    await page.fill("#f201", "Printed While Typing");
    await page.click("#printbn");
    const [doc] = await Promise.all([
      context.waitForEvent("page"),
      page.click("#templates a:text-is('customer')").then(chosen),
    ]);
    await doc.waitForURL(/\/customer\.html$/);
    assert.equal(await doc.locator("h1").innerText(), "Printed While Typing");
    await answerQuestions(page);
    await clickAndBack(page, "#cancelbn");
  } finally {
    await context.close();
  }
});

// Rows are deleted by their position: a second press of a row's delete
// icon before the grid is drawn again would take the row after it.
test("admin: a double click on a row's delete icon deletes that row only", async () => {
  const { context, page } = await logIn("admin");
  await answerQuestions(page);
  try {
    await openCustomer(page, 1);
    const rows = () => page.$$eval("#t3 tbody tr:not(.gridbns)", (trs) => trs.map((tr) => tr.cells[1].textContent));
    const before = await rows();
    assert.equal(before.length, 2);
    // The deletion is held back until both presses are done.
    let pressed;
    const held = new Promise((r) => { pressed = r; });
    await page.route(/&tabledel$/, async (route) => {
      await held;
      await route.continue();
    });
    let deletes = 0;
    page.on("request", (r) => { if (r.url().endsWith("&tabledel")) deletes++; });
    await page.dblclick("#t3 tbody tr:nth-child(1) img.del");
    await requestsSeen(page);
    pressed();
    assert.equal(deletes, 1);
    await page.waitForFunction(() => document.querySelectorAll("#t3 tbody tr:not(.gridbns)").length < 2);
    assert.deepEqual(await rows(), before.slice(1));
    await page.unroute(/&tabledel$/);
    await clickAndBack(page, "#cancelbn");
  } finally {
    await context.close();
  }
});
