// What a browser test asks of a browser window, whatever drives it (classic
// WebDriver for WebKit, webdriver.mjs; Playwright for Chromium,
// engines.mjs): an engine's driver gives the primitives, this class the
// waits built on them, so that one test's steps run unchanged in every
// engine.
//
// Primitives of a driver: goto(url), url(), reload(), evaluate(fn, ...args)
// (Fn's source runs in the page with the JSON arguments; a promise it
// returns is awaited), click(css) and fill(css, text) as a person does them
// (into the element's middle once nothing covers it; typed into the field
// emptied first), press(...keys) (keys by name: "Tab", "Enter", "Escape",
// "ArrowDown", ..., pressed in the element that has the focus),
// select(css, label) (a select box's option by its text), setFile(css,
// file) (a file input's file), screenshot(file), windows() (the window
// handles), switchTo(handle), closeWindow() and end().
import { ms } from "./harness.mjs";

// What an action or a wait may take on a quiet machine (scaled by ms()).
export const WAIT = 30000;

export const sleep = (n) => new Promise((r) => setTimeout(r, n));

export class PageDriver {
  // Waits until Fn(Args) in the page gives a true value, and returns it; a
  // page on its way (a navigation, a reload) is asked again.
  async waitFor(fn, args = [], { timeout = WAIT, what = String(fn) } = {}) {
    const end = Date.now() + ms(timeout);
    let last = null;
    for (;;) {
      try {
        const v = await this.evaluate(fn, ...args);
        if (v) return v;
        last = null;
      } catch (e) {
        last = e;
      }
      if (Date.now() > end) throw new Error(`waited ${timeout} ms for ${what}${last ? ": " + last.message : ""}`);
      await sleep(100);
    }
  }

  // Waits for a page whose address passes Test (a URL) to have loaded, and
  // returns its address.
  async waitForUrl(test, timeout = WAIT) {
    const end = Date.now() + ms(timeout);
    let seen = "";
    for (;;) {
      try {
        seen = await this.url();
        if (test(new URL(seen)) && (await this.evaluate(() => document.readyState)) === "complete") return seen;
      } catch {}
      if (Date.now() > end) throw new Error(`waited ${timeout} ms for the page after ${seen}`);
      await sleep(100);
    }
  }

  // Waits until the element of Css is there and shown.
  async shown(css, timeout = WAIT) {
    await this.waitFor((s) => {
      const e = document.querySelector(s);
      return !!e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
    }, [css], { timeout, what: css });
  }

  // Waits for a window that Before (handles) did not list, and switches to
  // it.
  async switchToNewWindow(before, timeout = WAIT) {
    const end = Date.now() + ms(timeout);
    for (;;) {
      const added = (await this.windows()).filter((h) => !before.includes(h));
      if (added.length) {
        await this.switchTo(added[0]);
        return added[0];
      }
      if (Date.now() > end) throw new Error(`no new window in ${timeout} ms`);
      await sleep(100);
    }
  }
}
