// WebKit for the browser tests: Debian's WebKitGTK MiniBrowser (the engine
// of Safari) driven through WebKitWebDriver, which speaks classic WebDriver
// (W3C WebDriver over HTTP, no BiDi): a small client over fetch, an X server
// of the file's own (Xvfb: MiniBrowser draws into a display, and it has no
// headless mode), the driver on a free loopback port, and a MiniBrowser per
// session, each with its own cookies.
//
//   const webkit = await startWebKit();
//   const s = await webkit.newPage({ width: 1366, height: 850 });
//   await s.goto(url); await s.click("#okbn"); await s.waitFor(() => ...);
//   await s.end(); await webkit.stop();
//
// A session is a PageDriver (pagedriver.mjs). Every wait goes through ms()
// (harness.mjs). KX_MINIBROWSER and KX_WEBKITWEBDRIVER name other builds.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { env, freePort, ms } from "./harness.mjs";
import { PageDriver, WAIT, sleep } from "./pagedriver.mjs";

const MINIBROWSER = process.env.KX_MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const DRIVER = process.env.KX_WEBKITWEBDRIVER || "/usr/bin/WebKitWebDriver";
// The W3C name of an element reference.
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const START_WAIT = 60000;

// The driver's codes of the keys' names (pagedriver.mjs).
const KEYS = {
  Tab: "\uE004",
  Enter: "\uE007",
  Escape: "\uE00C",
  Backspace: "\uE003",
  ArrowDown: "\uE015",
  ArrowUp: "\uE013",
  Control: "\uE009",
  Shift: "\uE008",
};

class WebDriverError extends Error {
  constructor(command, error, message) {
    super(`${command}: ${error}: ${message}`);
    this.error = error;
  }
}

// A process's stderr, kept for a failure's message.
function keepOutput(child) {
  const out = [];
  child.stderr.on("data", (d) => { out.push(String(d)); if (out.length > 200) out.shift(); });
  return () => out.join("");
}

// An X server on a display it chooses itself (-displayfd): several test
// files run side by side, each with its own.
async function startXvfb() {
  const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  const output = keepOutput(x);
  const display = await new Promise((resolve, reject) => {
    let got = "";
    const timer = setTimeout(() => reject(new Error(`Xvfb gave no display\n${output()}`)), ms(START_WAIT));
    x.stdio[3].on("data", (d) => {
      got += d;
      if (!got.includes("\n")) return;
      clearTimeout(timer);
      resolve(":" + got.trim());
    });
    x.once("exit", (code) => { clearTimeout(timer); reject(new Error(`Xvfb ended (${code})\n${output()}`)); });
  });
  return { display, process: x };
}

async function ended(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await gone;
}

// The driver's HTTP protocol: a command is a method, a path below the
// driver's address and a JSON body; the answer's "value" is the result or
// the error.
async function call(base, method, path, body) {
  const r = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await r.text();
  let reply;
  try {
    reply = JSON.parse(text);
  } catch {
    throw new WebDriverError(`${method} ${path}`, `status ${r.status}`, text.slice(0, 500));
  }
  const value = reply.value;
  if (!r.ok || (value && value.error))
    throw new WebDriverError(`${method} ${path}`, value && value.error, value && value.message);
  return value;
}

// MiniBrowser's own frame (its toolbar's buttons and address box) is
// narrowed, so that its window can be a phone's width (its widgets
// otherwise hold it at 447 pixels or more); the page's own rendering takes
// nothing from GTK's style.
const FRAME_CSS = "button, entry { min-width: 0; min-height: 0; padding: 0; margin: 0; border-width: 0; font-size: 1px; }\n";

// The browser's configuration, cache and data go in Dir (KX_TEST_TMP's
// folder of this process), none shared with another run or the machine's
// user.
function browserHome(dir) {
  const env = {};
  for (const [name, sub] of [["XDG_CONFIG_HOME", "config"], ["XDG_CACHE_HOME", "cache"], ["XDG_DATA_HOME", "data"]]) {
    env[name] = path.join(dir, sub);
    fs.mkdirSync(env[name], { recursive: true });
  }
  fs.mkdirSync(path.join(env.XDG_CONFIG_HOME, "gtk-3.0"), { recursive: true });
  fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, "gtk-3.0", "gtk.css"), FRAME_CSS);
  return env;
}

// Starts the X server and the driver; newPage(viewport) opens a
// MiniBrowser whose page is Viewport's size. stop() ends every session,
// the driver and the X server, and removes the browser's folder.
export async function startWebKit() {
  const dir = path.join(env("KX_TEST_TMP"), `webkit-${process.pid}`);
  fs.rmSync(dir, { recursive: true, force: true });
  const home = browserHome(dir);
  const x = await startXvfb();
  const port = await freePort();
  const driver = spawn(DRIVER, [`--port=${port}`, "--host=local"], {
    env: { ...process.env, ...home, DISPLAY: x.display, NO_AT_BRIDGE: "1" },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const output = keepOutput(driver);
  const base = `http://127.0.0.1:${port}`;
  const sessions = new Set();
  const stop = async () => {
    for (const s of [...sessions]) await s.end().catch(() => {});
    await ended(driver);
    await ended(x.process);
    if (!process.env.KX_KEEP_TEST_TMP) fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    const end = Date.now() + ms(START_WAIT);
    for (;;) {
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended (${driver.exitCode})\n${output()}`);
      try {
        const status = await call(base, "GET", "/status");
        if (status.ready !== false) break;
      } catch {}
      if (Date.now() > end) throw new Error(`WebKitWebDriver does not answer on port ${port}\n${output()}`);
      await sleep(100);
    }
  } catch (e) {
    await stop();
    throw e;
  }
  return {
    newPage: async (viewport) => {
      const s = await Session.start(base, sessions);
      if (viewport) await s.setViewport(viewport);
      return s;
    },
    stop,
  };
}

// A script for the driver: Fn's source called with the arguments, its
// result (a promise's once settled) handed back through the driver's
// callback; an exception comes back as {thrown}.
function asyncScript(fn) {
  return `const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, -1);
    Promise.resolve().then(() => (${fn}).apply(null, args)).then(
      (v) => done({ value: v === undefined ? null : v }),
      (e) => done({ thrown: String(e && e.stack || e) }));`;
}

class Session extends PageDriver {
  static async start(base, sessions) {
    const value = await call(base, "POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] },
          pageLoadStrategy: "normal",
          // A dialog of the browser's own (alert, confirm) is a fault of the
          // page: the next command fails on it instead of answering it.
          unhandledPromptBehavior: "ignore",
        },
      },
    });
    const s = new Session(base, value.sessionId, sessions);
    await s.cmd("POST", "/timeouts", { script: ms(WAIT), pageLoad: ms(WAIT * 2), implicit: 0 });
    return s;
  }

  constructor(base, id, sessions) {
    super();
    this.base = base;
    this.id = id;
    this.sessions = sessions;
    sessions.add(this);
  }

  cmd(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  async end() {
    if (!this.sessions.delete(this)) return;
    await this.cmd("DELETE", "");
  }

  // --- the window ---

  // The page area (innerWidth x innerHeight) is Viewport: the window is
  // sized, the browser's own frame measured and the size set again.
  async setViewport({ width, height }) {
    let w = width, h = height;
    for (let i = 0; i < 3; i++) {
      await this.cmd("POST", "/window/rect", { width: w, height: h });
      const inner = await this.evaluate(() => [innerWidth, innerHeight]);
      if (inner[0] === width && inner[1] === height) return;
      w += width - inner[0];
      h += height - inner[1];
    }
    const inner = await this.evaluate(() => [innerWidth, innerHeight]);
    throw new Error(`the page is ${inner[0]}x${inner[1]}, not ${width}x${height}`);
  }

  windows() { return this.cmd("GET", "/window/handles"); }
  switchTo(handle) { return this.cmd("POST", "/window", { handle }); }
  closeWindow() { return this.cmd("DELETE", "/window"); }

  // --- pages ---

  goto(url) { return this.cmd("POST", "/url", { url }); }
  url() { return this.cmd("GET", "/url"); }
  reload() { return this.cmd("POST", "/refresh", {}); }

  // The window as it is drawn: WebKit goes on showing a page left until the
  // next one has painted, so the picture waits for two frames of the page.
  async screenshot(file) {
    await this.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const png = Buffer.from(await this.cmd("GET", "/screenshot"), "base64");
    if (file) fs.writeFileSync(file, png);
    return png;
  }

  // Fn run in the page with Args (JSON values); its result, a promise's
  // once settled.
  async evaluate(fn, ...args) {
    const r = await this.cmd("POST", "/execute/async", { script: asyncScript(fn), args });
    if (r && r.thrown !== undefined) throw new Error(`in the page: ${r.thrown}`);
    return r ? r.value : null;
  }

  // --- elements ---

  async find(css) {
    const v = await this.cmd("POST", "/element", { using: "css selector", value: css });
    return v[ELEMENT];
  }

  // A click as the driver gives it: into the element's middle, once it is
  // in view and nothing covers it there. Something that covers it for a
  // moment (the page still settling after the driver scrolled it into
  // view) is waited out, as a person waits; what stays over it fails.
  async click(css) {
    await this.shown(css);
    const id = await this.find(css);
    const end = Date.now() + ms(2000);
    for (;;) {
      try {
        await this.cmd("POST", `/element/${id}/click`, {});
        return;
      } catch (e) {
        if (e.error !== "element click intercepted" || Date.now() > end) throw e;
      }
      await sleep(200);
    }
  }

  // Types Text over the field's whole text, as a person who selects it
  // all first: the field changes once, when it is left. (The driver's own
  // clear would fire a change of its own, whose reply could come back
  // while the text is typed and put the old value over it.)
  //
  // WebKitGTK's driver hands the keys to the page's process without
  // waiting for them, and a key was seen landing in the field focused
  // next: the field is typed again while it does not hold the text.
  async fill(css, text) {
    await this.shown(css);
    const id = await this.find(css);
    let got = "";
    for (let attempt = 0; attempt < 3; ++attempt) {
      await this.evaluate((s) => {
        const e = document.querySelector(s);
        e.focus();
        e.select();
      }, css);
      await this.cmd("POST", `/element/${id}/value`, { text });
      try {
        await this.waitFor((s, t) => document.querySelector(s).value === t, [css, text], {
          timeout: 2000,
          what: `${css} to hold "${text}"`,
        });
        return;
      } catch {
        got = await this.evaluate((s) => document.querySelector(s).value, css);
      }
    }
    throw new Error(`${css} holds "${got}" after "${text}" was typed into it three times`);
  }

  // Keys pressed one after the other in the element that has the focus.
  async press(...keys) {
    const actions = [];
    for (const name of keys) {
      const k = KEYS[name];
      if (!k) throw new Error(`no key ${name}`);
      actions.push({ type: "keyDown", value: k }, { type: "keyUp", value: k });
    }
    await this.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.cmd("DELETE", "/actions");
  }

  // The option of a select box by its text, chosen as a click on it
  // chooses it (WebDriver's rule for options: no list opens).
  async select(css, label) {
    const option = await this.waitFor((s, l) => {
      const o = [...document.querySelectorAll(s + " option")].find((e) => e.textContent.trim() === l);
      if (!o) return null;
      o.setAttribute("data-kx-option", "");
      return true;
    }, [css, label], { what: `${css}: ${label}` });
    const id = await this.find(`${css} option[data-kx-option]`);
    await this.evaluate(() => document.querySelector("[data-kx-option]").removeAttribute("data-kx-option"));
    await this.cmd("POST", `/element/${id}/click`, {});
    return option;
  }

  // A file chosen in a file input (hidden ones included: the driver sets it).
  async setFile(css, file) {
    const id = await this.find(css);
    await this.cmd("POST", `/element/${id}/value`, { text: file });
  }
}
