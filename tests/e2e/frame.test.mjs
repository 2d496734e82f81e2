// The frame of the application pages as people see it in Chromium: after
// logging in, the unknown-request and compile-error pages show the user's
// name with the exit link and the role's menu and tabs; the debug panel's
// buttons post their commands; nothing leaves a 1280x800 window; the
// keyboard meets the sidebar where it stands, at the left of the page's
// work (first after the skip link); on a narrow screen the menu button
// shows and hides the sidebar; and Exit logs out.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, logIn as logInAs, ms } from "./harness.mjs";

let app;
before(async () => { app = await startApp("frame"); });
after(async () => { if (app) await app.stop(); });

const logIn = (user, viewport) => logInAs(app, user, viewport);

// The user block's link, the menu's entries ("-" for a divider) and the tabs.
function frameOf(page) {
  return page.evaluate(() => ({
    user: document.querySelector(".user-block a").textContent,
    menu: [...document.querySelectorAll(".menu li")].map((li) =>
      li.querySelector(":scope > hr") ? "-" : li.querySelector(":scope > a, :scope > b").textContent),
    tabs: [...document.querySelectorAll(".tabs a")].map((a) => a.textContent),
  }));
}

// The elements that stick out of the window, and the page's scroll size.
function overflowOf(page) {
  return page.evaluate(() => {
    const out = [];
    for (const el of document.body.querySelectorAll("*")) {
      const st = getComputedStyle(el);
      if (st.visibility === "hidden" || st.display === "none") continue;
      const b = el.getBoundingClientRect();
      if (b.width === 0 && b.height === 0) continue;
      if (b.left < -0.5 || b.top < -0.5 || b.right > innerWidth + 0.5 || b.bottom > innerHeight + 0.5)
        out.push(`${el.tagName}.${el.className} ${Math.round(b.left)},${Math.round(b.top)},${Math.round(b.right)},${Math.round(b.bottom)}`);
    }
    const d = document.documentElement;
    return { out, width: d.scrollWidth, height: d.scrollHeight };
  });
}

async function assertFits(page, what) {
  const o = await overflowOf(page);
  assert.deepEqual(o.out, [], `${what}: elements outside 1280x800`);
  assert.ok(o.width <= 1280 && o.height <= 800, `${what}: scrolls to ${o.width}x${o.height}`);
}

const roles = [
  {
    user: "admin",
    menu: ["Customers", "Products", "Cities", "Sales overview", "-", "Sales per customer", "All order lines"],
    tabs: ["Customers", "Products", "Cities"],
  },
  { user: "clerk", menu: ["Customers", "Products"], tabs: ["Customers", "Products"] },
];

for (const role of roles) {
  test(`${role.user} sees the name, the menu and the tabs of the role`, { timeout: ms(60000) }, async () => {
    const { context, page } = await logIn(role.user);
    try {
      for (const [query, status, title] of [
        ["?nosuchword", 400, "Unknown request"],
        ["?compileerror", 200, "Compile error"],
      ]) {
        const r = await page.goto(app.base + query);
        assert.equal(r.status(), status, query);
        assert.equal(await page.textContent("h1"), title, query);
        assert.deepEqual(await frameOf(page), {
          user: `${role.user} - Exit`,
          menu: role.menu,
          tabs: role.tabs,
        }, query);
        await assertFits(page, query);
      }
    } finally {
      await context.close();
    }
  });
}

// The sidebar stands at the left of every application page and is met
// where it stands: after the skip link, its Exit (stop 2), its close
// button and its menu, then the page's own stops. A phone's sidebar is
// closed until the menu button opens it, and no stop. The skip link leads
// to the start of the page's own content, its toolbar: the Tab after it
// reaches the toolbar's first stop (the tabs stay before it).
const FRAME_PAGES = [
  ["the customers' list", "?fm=2"],
  ["a customer", "?fm=2&rec=1"],
  ["the filter page", "?fm=2&flt=2"],
  ["a report", "?rp=1"],
  ["the user monitor", "?usermon"],
  ["an error page", "?fm=999"],
];
const SCREENS = [["wide", { width: 1366, height: 850 }], ["phone", { width: 390, height: 844 }]];
for (const [what, search] of FRAME_PAGES) {
  // A phone's closed sidebar is looked at on two pages.
  for (const [screen, viewport] of SCREENS.filter(([s]) => s === "wide" || search === "?fm=2" || search === "?fm=2&rec=1")) {
    test(`${what}, ${screen} screen: the sidebar's stops come where it stands, the skip link leads to the toolbar`, { timeout: ms(60000) }, async () => {
      const { context, page } = await logIn("admin", viewport);
      try {
        await page.goto(app.base + search);
        await page.waitForLoadState("load");
        const stops = [];
        for (let i = 0; i < 12; i++) {
          await page.keyboard.press("Tab");
          const here = await page.evaluate(() => {
            const e = document.activeElement;
            const r = e.getBoundingClientRect();
            return {
              where: e.closest("#sidebar") ? "sidebar" : e.closest(".main") ? "main" : e.classList.contains("skip") ? "skip" : "other",
              text: (e.getAttribute("aria-label") || e.textContent || "").trim(),
              left: r.left,
            };
          });
          stops.push(here);
          if (here.where === "main") break;
        }
        const where = stops.map((s) => s.where);
        assert.equal(where[0], "skip", "the skip link first");
        assert.equal(where[where.length - 1], "main", "the page's stops are reached: " + where.join(" "));
        const side = stops.filter((s) => s.where === "sidebar");
        assert.ok(!where.includes("other"), where.join(" "));
        await page.reload();
        await page.keyboard.press("Tab");
        await page.keyboard.press("Enter");
        await page.keyboard.press("Tab");
        const next = await page.evaluate(() => {
          const e = document.activeElement;
          const bar = e.closest("main .toolbar");
          const first = bar && [...bar.querySelectorAll("button, a[href], input, select")].find((b) => !b.disabled && b.getClientRects().length);
          return { first: !!first && first === e, stop: e.id || e.textContent.trim() };
        });
        assert.ok(next.first, `the toolbar's first stop follows the skip link, not ${next.stop}`);
        if (screen === "phone") {
          assert.deepEqual(where, ["skip", "main"], "a closed sidebar is no stop");
          return;
        }
        assert.deepEqual(where, ["skip", "sidebar", "sidebar", "sidebar", "main"],
          "Exit, Close and the menu, before the page's stops: " + stops.map((s) => s.text).join("|"));
        assert.deepEqual(side.map((s) => s.text).slice(0, 2), ["admin - Exit", "Close"], "Exit is stop 2");
        const mainLeft = await page.evaluate(() => document.querySelector(".main").getBoundingClientRect().left);
        for (const s of side) assert.ok(s.left < mainLeft, `${s.text} stands left of the page`);
      } finally {
        await context.close();
      }
    });
  }
}

test("the debug panel's buttons post their commands", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin");
  try {
    await page.goto(app.base + "?compileerror");
    const [shown] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("?showdbg")),
      page.evaluate(() => showDebug()),
    ]);
    assert.equal(shown.status(), 222);
    assert.equal(shown.request().method(), "GET");
    await page.waitForSelector("#debug-block .debug-title");
    assert.equal(await page.textContent("#debug-block .debug-title span"), "Output");
    await assertFits(page, "with the debug panel");

    for (const [button, word] of [["clearDebug", "cleardbg"], ["closeDebug", "closedbg"]]) {
      const [req] = await Promise.all([
        page.waitForRequest((q) => q.url().endsWith("?" + word)),
        page.click(`#debug-block button[onclick="${button}()"]`),
      ]);
      assert.equal(req.method(), "POST", word);
      assert.equal((await req.response()).status(), 222, word);
    }
    await page.waitForSelector("#debug-block", { state: "detached" });
  } finally {
    await context.close();
  }
});

test("on a narrow screen the menu button shows and hides the sidebar", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("admin", { width: 600, height: 800 });
  try {
    await page.goto(app.base + "?nosuchword");
    const sidebar = page.locator("#sidebar");
    const onScreen = () => page.evaluate(() => {
      const s = document.getElementById("sidebar");
      const b = s.getBoundingClientRect();
      return getComputedStyle(s).visibility === "visible" && b.left >= 0 && b.right <= innerWidth + 0.5;
    });
    const settle = (shown) => page.waitForFunction((want) => {
      const s = document.getElementById("sidebar");
      const b = s.getBoundingClientRect();
      const on = getComputedStyle(s).visibility === "visible" && b.left >= 0 && b.right <= innerWidth + 0.5;
      return on === want;
    }, shown);

    assert.equal(await sidebar.isVisible(), false, "hidden at first");
    await page.click("#menubn");
    await settle(true);
    assert.ok(await onScreen());
    assert.equal(await page.textContent(".user-block a"), "admin - Exit");
    await page.click("#menubn");
    await settle(false);
    await page.click("#menubn");
    await settle(true);
    await page.click('.user-block button[onclick="closeSidebarClick(this)"]');
    await settle(false);
  } finally {
    await context.close();
  }
});

test("Exit logs out", { timeout: ms(60000) }, async () => {
  const { context, page } = await logIn("clerk");
  try {
    await page.goto(app.base + "?compileerror");
    await Promise.all([
      page.waitForSelector("#loginform input[name=user]", { timeout: ms(20000) }),
      page.click(".user-block a"),
    ]);
    // The session is gone: any page of the application asks for a login.
    await page.goto(app.base + "?compileerror");
    assert.equal(await page.locator("#loginform").count(), 1);
  } finally {
    await context.close();
  }
});
