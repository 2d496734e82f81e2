// Every report and query of the demo design opened by its address in
// Chromium, as a user who types "?rp=N": the clerk gets the report or the
// access-denied page and never an error, and the sales figures the clerk's
// role hides stay hidden; the administrator gets every one of them, rows
// and all. The design's roles give the clerk an entry for every report and
// form, since a report without one is visible.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, logIn, env, ms } from "./harness.mjs";

const design = path.join(env("KX_SOURCE_DIR"), "demo", "app");
const accessDenied = "Your rights to view this form/report have been restricted by the database administrator.";
// Sales per customer, all order lines with their totals, sales by city.
const salesFigures = [1, 10, 11];

// The ids of the design's reports and queries, as their files give them.
const reportIds = fs.readdirSync(path.join(design, "reports"))
  .filter((f) => f.endsWith(".xml"))
  .map((f) => Number(/<reportdata id="(\d+)"/.exec(fs.readFileSync(path.join(design, "reports", f), "utf8"))[1]))
  .sort((a, b) => a - b);
const formIds = fs.readdirSync(path.join(design, "forms"))
  .filter((f) => f.endsWith(".lfm"))
  .map((f) => Number(/^\s*Id = (\d+)/m.exec(fs.readFileSync(path.join(design, "forms", f), "utf8"))[1]));

// The clerk's role: its report entries (id -> visible) and its form ids.
function clerkRights() {
  const roles = fs.readFileSync(path.join(design, "users", "roles.xml"), "utf8");
  const role = /<role id="2"[\s\S]*?<\/role>/.exec(roles)[0];
  const reports = new Map([...role.matchAll(/<rright report="(\d+)" visible="(\d)"/g)].map((m) => [Number(m[1]), m[2] === "1"]));
  const forms = [...role.matchAll(/<fright form="(\d+)"/g)].map((m) => Number(m[1]));
  return { reports, forms };
}

let app;
before(async () => { app = await startApp("reportrights"); });
after(async () => { if (app) await app.stop(); });

// What the address of report Id shows: a report (its grid with rows), the
// access-denied page, or something else (the visible text tells).
async function openReport(page, id) {
  const reply = await page.goto(app.base + "?rp=" + id);
  await page.waitForLoadState("load");
  const grid = page.locator("#report-form main .data table[data-freshvalue]");
  const title = page.locator(".error-box h1");
  return {
    status: reply.status(),
    report: (await grid.count()) === 1,
    rows: await page.locator(".data table tbody tr").count(),
    denied: (await title.count()) === 1 && (await title.innerText()).trim() === accessDenied,
    text: (await page.locator("main").innerText()).trim(),
  };
}

test("the clerk's role has an entry for every report and form of the design", () => {
  const { reports, forms } = clerkRights();
  assert.deepEqual([...reports.keys()].sort((a, b) => a - b), reportIds);
  assert.deepEqual(forms.sort((a, b) => a - b), formIds.sort((a, b) => a - b));
  for (const id of salesFigures) assert.equal(reports.get(id), false, `report ${id} is hidden from the clerk`);
});

for (const user of ["clerk", "admin"]) {
  test(`${user}: every report address answers the report or the access-denied page`, { timeout: ms(120000) }, async () => {
    const { reports } = clerkRights();
    const { context, page } = await logIn(app, user);
    const problems = [];
    page.on("pageerror", (e) => problems.push(`script error: ${e.message}`));
    try {
      for (const id of reportIds) {
        const shown = await openReport(page, id);
        const what = `?rp=${id} as ${user}: ${shown.text.slice(0, 200)}`;
        assert.equal(shown.status, 200, what);
        assert.doesNotMatch(shown.text, /Server error|Database error|not found/i, what);
        const mayView = user === "admin" || reports.get(id);
        if (mayView) {
          assert.ok(shown.report, `the report runs: ${what}`);
        } else {
          assert.ok(shown.denied, `the access-denied page: ${what}`);
        }
      }
      // The administrator's reports have rows (the demo's data fills each).
      if (user === "admin") {
        for (const id of reportIds.filter((i) => salesFigures.includes(i))) {
          const shown = await openReport(page, id);
          assert.ok(shown.rows > 0, `?rp=${id} has rows`);
        }
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}
