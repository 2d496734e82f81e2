// A form's button in Chromium: the demo customer page's "Mark inactive"
// runs its action list on the server, whose message box the page shows;
// the box is answered by keyboard (Escape for No, Enter for the focused
// Yes) or by mouse, and the list goes on with the answer: Yes clears the
// active box and the status label follows. A box still waiting when the
// page reloads is shown again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, logIn, ms, openRecord } from "./harness.mjs";

let app;
before(async () => { app = await startApp("buttons"); });
after(async () => { if (app) await app.stop(); });

// A reply that changes nothing on the page (the answer No) shows no sign of
// having been handled, and until it is, the page ignores a press of the
// button. Every command of the page goes through postCommand (page.js),
// whose callers handle the reply in the promise chain they hang on it; a
// command counts as handled a task after it settled, once that chain ran.
async function countCommands(context) {
  await context.addInitScript(() => {
    let post = null;
    window.commandsOpen = 0;
    const counted = function (...args) {
      window.commandsOpen++;
      const sent = post.apply(this, args);
      const done = () => setTimeout(() => { window.commandsOpen--; }, 0);
      sent.then(done, done);
      return sent;
    };
    Object.defineProperty(window, "postCommand", {
      configurable: true,
      get: () => (post ? counted : undefined),
      set: (f) => { post = f; },
    });
  });
}

async function logInCounted(user) {
  const session = await logIn(app, user);
  await countCommands(session.context);
  return session;
}

const openCustomer = (page, id) => openRecord(app, page, 2, id);

// Presses the button by keyboard and waits for its box.
async function pressButton(page) {
  await page.focus("#btnInactive");
  const [reply] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("&bnclick")),
    page.keyboard.press("Enter"),
  ]);
  assert.equal(reply.status(), 222, await reply.text());
  return page.waitForSelector("dialog.msgbox[open]");
}

// Sends a key (or a click) to the box and waits until the page has handled
// the answer's reply.
async function answerBox(page, act) {
  const [req, reply] = await Promise.all([
    page.waitForRequest((r) => r.url().endsWith("&msgbnclick")),
    page.waitForResponse((r) => r.url().endsWith("&msgbnclick")),
    act(),
  ]);
  assert.equal(reply.status(), 222, await reply.text());
  await page.waitForSelector("dialog.msgbox", { state: "detached" });
  await page.waitForFunction(() => window.commandsOpen === 0);
  return req.postData();
}

function shown(page) {
  return page.evaluate(() => ({
    active: document.getElementById("f204").checked,
    status: document.getElementById("lblStatus").textContent,
  }));
}

test("the box asks, Escape answers No, Enter answers Yes and the list goes on", async () => {
  const { context, page } = await logInCounted("clerk");
  try {
    await openCustomer(page, 8);
    const before = await shown(page);
    assert.equal(before.active, true);
    assert.match(before.status, /^Active since /);

    const box = await pressButton(page);
    const look = await box.evaluate((d) => ({
      title: d.querySelector(".msgbox-title").textContent,
      text: d.querySelector(".msgbox-text").textContent,
      sign: !!d.querySelector(".msgbox-icon"),
      answers: [...d.querySelectorAll("button")].map((b) => b.dataset.answer + ":" + b.textContent),
      focused: document.activeElement.dataset.answer,
    }));
    assert.deepEqual(look, {
      title: "Customer",
      text: "Mark this customer inactive?",
      sign: true,
      answers: ["yes:Yes", "no:No"],
      focused: "yes",
    });
    assert.match(await answerBox(page, () => page.keyboard.press("Escape")), /^fresh=\d+&bn=nobn$/);
    assert.equal((await shown(page)).active, true, "No leaves the customer active");

    await pressButton(page);
    assert.match(await answerBox(page, () => page.keyboard.press("Enter")), /^fresh=\d+&bn=yesbn$/);
    await page.waitForFunction(() => !document.getElementById("f204").checked, null, { timeout: ms(5000) });
    assert.deepEqual(await shown(page), { active: false, status: "Inactive" });
  } finally {
    await context.close();
  }
});

test("the arrow keys move between the answers; a click answers too", async () => {
  const { context, page } = await logInCounted("admin");
  try {
    await openCustomer(page, 9);
    await page.click("#btnInactive");
    await page.waitForSelector("dialog.msgbox[open]");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.answer), "no");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.answer), "yes");
    assert.match(await answerBox(page, () => page.click("dialog.msgbox button[data-answer=yes]")),
      /bn=yesbn$/);
    await page.waitForFunction(() => !document.getElementById("f204").checked, null, { timeout: ms(5000) });
    assert.equal((await shown(page)).status, "Inactive");
  } finally {
    await context.close();
  }
});

test("a button pressed while a change is on its way is sent after it", async () => {
  const { context, page } = await logInCounted("admin");
  try {
    await openCustomer(page, 11);
    // The change is held back until the button has been pressed, so that
    // the button's command would overtake it.
    let pressed;
    const held = new Promise((r) => { pressed = r; });
    await page.route(/&fieldchange$/, async (route) => {
      await held;
      await route.continue();
    });
    const order = [];
    page.on("request", (r) => { if (r.url().endsWith("&bnclick")) order.push("bnclick sent"); });
    page.on("response", (r) => { if (r.url().endsWith("&fieldchange")) order.push("change answered"); });
    await page.fill("#f201", "Riverside Canteen Ltd");
    await page.click("#btnInactive");
    pressed();
    await page.waitForSelector("dialog.msgbox[open]");
    assert.deepEqual(order, ["change answered", "bnclick sent"]);
  } finally {
    await context.close();
  }
});

test("a box still waiting shows again after a reload, and its answer goes on with the list", async () => {
  const { context, page } = await logInCounted("admin");
  try {
    await openCustomer(page, 10);
    await pressButton(page);
    await page.reload();
    await page.waitForSelector("#datastate", { state: "attached" });
    const box = await page.waitForSelector("dialog.msgbox[open]");
    assert.equal(await box.evaluate((d) => d.querySelector(".msgbox-text").textContent),
      "Mark this customer inactive?");
    assert.equal((await shown(page)).active, true, "the reload did not go on with the list");
    await answerBox(page, () => page.keyboard.press("Enter"));
    await page.waitForFunction(() => !document.getElementById("f204").checked, null, { timeout: ms(5000) });
    assert.equal((await shown(page)).status, "Inactive");
  } finally {
    await context.close();
  }
});
