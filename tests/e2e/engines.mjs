// The browser engines a test's steps run in, each behind a PageDriver
// (pagedriver.mjs): "webkit", Debian's WebKitGTK through classic WebDriver
// (webdriver.mjs), and "chromium", Debian's Chromium headless shell through
// Playwright (harness.mjs launches it).
//
//   const engine = await startEngine("webkit");
//   const page = await engine.newPage({ width: 390, height: 844 });
//   ...
//   await engine.stop();
import fs from "node:fs";
import { launchChromium, ms } from "./harness.mjs";
import { PageDriver, WAIT } from "./pagedriver.mjs";
import { startWebKit } from "./webdriver.mjs";

// A Playwright context as a PageDriver: its pages are the windows, each
// named by a handle of its own.
class ChromiumPage extends PageDriver {
  constructor(context, page) {
    super();
    this.context = context;
    this.page = page;
    this.handles = new WeakMap();
    this.pages = new Map();
    this.count = 0;
  }

  handleOf(page) {
    if (!this.handles.has(page)) {
      const h = `page-${++this.count}`;
      this.handles.set(page, h);
      this.pages.set(h, page);
    }
    return this.handles.get(page);
  }

  async windows() { return this.context.pages().map((p) => this.handleOf(p)); }
  async switchTo(handle) {
    const page = this.pages.get(handle);
    if (!page || page.isClosed()) throw new Error(`no window ${handle}`);
    this.page = page;
  }
  async closeWindow() { await this.page.close(); }
  async end() { await this.context.close(); }

  async goto(url) { await this.page.goto(url); }
  async url() { return this.page.url(); }
  async reload() { await this.page.reload(); }
  async screenshot(file) {
    const png = await this.page.screenshot();
    if (file) fs.writeFileSync(file, png);
    return png;
  }
  // Fn's source as an expression: Playwright awaits the promise it gives.
  evaluate(fn, ...args) { return this.page.evaluate(`(${fn}).apply(null, ${JSON.stringify(args)})`); }

  async click(css) { await this.page.click(css); }
  async fill(css, text) { await this.page.fill(css, text); }
  async press(...keys) { for (const k of keys) await this.page.keyboard.press(k); }
  async setFile(css, file) { await this.page.setInputFiles(css, file); }
  async select(css, label) { await this.page.selectOption(css, { label }); }
}

async function startChromium() {
  const browser = await launchChromium();
  return {
    newPage: async (viewport) => {
      const context = await browser.newContext({ viewport });
      context.setDefaultTimeout(ms(WAIT));
      context.setDefaultNavigationTimeout(ms(WAIT));
      return new ChromiumPage(context, await context.newPage());
    },
    stop: () => browser.close(),
  };
}

export const ENGINES = ["webkit", "chromium"];

export async function startEngine(name) {
  if (name === "webkit") return startWebKit();
  if (name === "chromium") return startChromium();
  throw new Error(`no engine ${name}`);
}
