// The demo's sales pivot table in Chromium shows every row, the totals
// included, whatever font draws it: Firefox's fallback for the design's
// font (Verdana, which Debian lacks) is wider, wraps two captions and made
// the table taller than its box, whose scrollbar Firefox shows only while
// it scrolls. Here a wider font is forced on the table (the same geometry);
// the box then grows to its table and what stands below it moves down by as
// much, keeping its distance. In the page's own font, and in a record of
// one column (a phone), the layout is as designed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, logIn, openRecord, ms } from "./harness.mjs";

let app;
before(async () => { app = await startApp("pivot"); });
after(async () => { if (app) await app.stop(); });

// The design's geometry: the box at top 36, 150 high; the label below it at
// top 202 and the query grid at 226.
const DESIGN = { top: 36, height: 150, labelTop: 202, gridTop: 226 };

// Where the pivot and what stands below it are, and whether every row of
// the table shows inside the box.
const layout = (page) => page.evaluate(() => {
  const box = document.getElementById("pgrid11");
  const b = box.getBoundingClientRect();
  const rows = [...box.querySelectorAll("tr")];
  const last = rows[rows.length - 1].getBoundingClientRect();
  const label = document.getElementById("Label2").getBoundingClientRect();
  const grid = document.querySelector("div.grid[id^=q]").getBoundingClientRect();
  return {
    height: Math.round(box.offsetHeight),
    rows: rows.length,
    lastRowInside: last.bottom <= b.bottom + 0.5 && last.top >= b.top - 0.5,
    scrolls: box.scrollHeight > box.clientHeight + 1,
    labelGap: Math.round(label.top - b.bottom),
    gridGap: Math.round(grid.top - label.top),
    totals: rows[rows.length - 1].cells[0].textContent,
  };
});

const WIDE_FONT = ".pgrid table, .pgrid td { font: 15px serif !important; }";

const CASES = [
  { name: "in the page's own font the box keeps the design's height", viewport: { width: 1366, height: 850 },
    font: "", grows: false },
  { name: "in a wider font the box grows to its table and what is below moves down", viewport: { width: 1366, height: 850 },
    font: WIDE_FONT, grows: true },
  { name: "in one column (a phone) the box is as high as its table", viewport: { width: 390, height: 844 },
    font: WIDE_FONT, grows: true, flow: true },
];

for (const c of CASES) {
  test(c.name, { timeout: ms(60000) }, async () => {
    const { context, page } = await logIn(app, "admin", c.viewport);
    try {
      if (c.font) {
        await page.route(/\/html\/controls\.css$/, async (route) => {
          const original = await route.fetch();
          await route.fulfill({ response: original, body: (await original.text()) + "\n" + c.font + "\n" });
        });
      }
      await openRecord(app, page, 5, 1);
      await page.waitForLoadState("load");
      const l = await layout(page);
      assert.equal(l.totals, "Total", "the last row is the totals");
      assert.ok(l.lastRowInside, "the totals show inside the box: " + JSON.stringify(l));
      assert.equal(l.scrolls, false, "the box does not hide rows behind a scrollbar");
      if (c.flow) {
        assert.ok(await page.locator(".record.flow").count(), "the record stands in one column");
        return;
      }
      if (c.grows) assert.ok(l.height > DESIGN.height, "the box grew: " + l.height);
      else assert.equal(l.height, DESIGN.height);
      // The label below keeps its distance, the grid below it its own.
      assert.equal(l.labelGap, DESIGN.labelTop - DESIGN.top - DESIGN.height);
      assert.equal(l.gridGap, DESIGN.gridTop - DESIGN.labelTop);
    } finally {
      await context.close();
    }
  });
}
