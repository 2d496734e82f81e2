// What the browser tests share: a kxwebsrv of the build running from an
// application folder of its own (its page templates, pictures, the client
// library and a demo database that kxdemo builds) on a free loopback port,
// and Debian's chromium, headless.
//
// CTest sets KX_APP_DIR (the built kxwebsrv), KXDEMO (the demo database
// tool), KX_SOURCE_DIR and KX_TEST_TMP. playwright-core needs node 20 or
// later; it drives Debian's chromium and downloads no browser of its own.
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { chromium } from "playwright-core";

export const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};

const BROWSER = process.env.KX_CHROMIUM || "/usr/bin/chromium";

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function listening(port) {
  return new Promise((resolve) => {
    const c = net.connect(port, "127.0.0.1");
    c.once("connect", () => { c.destroy(); resolve(true); });
    c.once("error", () => resolve(false));
  });
}

async function waitListening(port, child, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (child.exitCode !== null) return false;
    if (await listening(port)) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

// The application folder the server runs from: the executable, its page
// templates and pictures, the client library and the demo database (built
// from a copy of the demo design that editDesign(folder) changes, if given).
function layOutApp(dir, port, editDesign) {
  const src = env("KX_SOURCE_DIR");
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, "cache"), { recursive: true });
  fs.mkdirSync(path.join(dir, "languages"), { recursive: true });
  fs.mkdirSync(path.join(dir, "fb-lock"), { recursive: true });
  fs.mkdirSync(path.join(dir, "fb-tmp"), { recursive: true });
  fs.cpSync(path.join(src, "html"), path.join(dir, "html"), { recursive: true });
  fs.cpSync(path.join(src, "img"), path.join(dir, "img"), { recursive: true });
  fs.copyFileSync(path.join(src, "img", "favicon.ico"), path.join(dir, "favicon.ico"));
  // The server finds everything beside its own executable.
  const exe = path.join(env("KX_APP_DIR"), "kxwebsrv");
  try {
    fs.linkSync(exe, path.join(dir, "kxwebsrv"));
  } catch {
    fs.copyFileSync(exe, path.join(dir, "kxwebsrv"));
    fs.chmodSync(path.join(dir, "kxwebsrv"), 0o755);
  }
  const lib = [
    "/usr/lib/x86_64-linux-gnu/libfbclient.so.2",
    "/usr/lib/x86_64-linux-gnu/libfbclient.so",
  ].find((l) => fs.existsSync(l));
  if (lib) fs.symlinkSync(lib, path.join(dir, "libfbclient.so"));
  const engineEnv = {
    ...process.env,
    FIREBIRD_LOCK: path.join(dir, "fb-lock"),
    FIREBIRD_TMP: path.join(dir, "fb-tmp"),
    ASAN_OPTIONS: "detect_leaks=0",
  };
  const demoArgs = [path.join(dir, "demo.fdb")];
  if (editDesign) {
    const design = path.join(dir, "design");
    fs.cpSync(path.join(src, "demo", "app"), design, { recursive: true });
    editDesign(design);
    demoArgs.push(design);
  }
  execFileSync(env("KXDEMO"), demoArgs, { env: engineEnv, stdio: "pipe" });
  const cfg = path.join(dir, "kxwebsrv.cfg");
  fs.writeFileSync(cfg, `[Server]\nPort=${port}\nLanguage=en\nFirebird=2.5\nDebugMode=1\n\n[demo]\nDatabase=demo.fdb\nSessionTime=60\n`);
  fs.chmodSync(cfg, 0o600);
  return engineEnv;
}

// Starts the server in a folder named after Name and a browser; returns
// {dir, base, browser, stop}. stop() ends both and removes the folder
// (unless KX_KEEP_TEST_TMP is set). options.editDesign(folder) may change
// the demo design before its database is built.
// A free port can be taken by a parallel test before the server binds it;
// the server then ends at once, and another port is tried.
export async function startApp(name, options = {}) {
  for (let attempt = 1; ; ++attempt) {
    try {
      return await startAppOnce(name, options);
    } catch (e) {
      if (!e.serverEnded || attempt === 3) throw e;
    }
  }
}

async function startAppOnce(name, options) {
  const port = await freePort();
  const dir = path.join(env("KX_TEST_TMP"), `e2e-${name}-${process.pid}`);
  const engineEnv = layOutApp(dir, port, options.editDesign);
  const out = fs.openSync(path.join(dir, "stdout.txt"), "w");
  const server = spawn(path.join(dir, "kxwebsrv"), [], {
    cwd: "/",
    env: engineEnv,
    stdio: ["ignore", out, out],
  });
  let browser = null;
  const stop = async () => {
    if (browser) await browser.close();
    server.kill("SIGTERM");
    await new Promise((r) => (server.exitCode !== null ? r() : server.once("exit", r)));
    fs.closeSync(out);
    if (!process.env.KX_KEEP_TEST_TMP) fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    if (!(await waitListening(port, server, 15000))) {
      const e = new Error("kxwebsrv does not listen: " + fs.readFileSync(path.join(dir, "stdout.txt"), "utf8"));
      e.serverEnded = server.exitCode !== null;
      throw e;
    }
    // Chromium's sandbox refuses to run as root, which the test machines are.
    browser = await chromium.launch({
      executablePath: BROWSER,
      headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking"],
    });
  } catch (e) {
    await stop();
    throw e;
  }
  return { dir, base: `http://127.0.0.1:${port}/demo/`, browser, stop };
}

// The server empties its cache folder once, before it answers its first
// request (or at its first idle tick, whichever comes first). A test that
// writes files there itself asks for a page first, so that they stay.
export async function cacheEmptied(app) {
  const r = await fetch(app.base);
  await r.text();
  if (!r.ok) throw new Error(`the first request answered ${r.status}`);
}

// Logs User (whose password is the user name, as in the demo) in to App in
// a new browser context; returns {context, page} on the start page.
export async function logIn(app, user, viewport = { width: 1280, height: 800 }) {
  const context = await app.browser.newContext({ viewport });
  const page = await context.newPage();
  await page.goto(app.base);
  await page.waitForSelector("#loginform input[name=user]");
  await page.fill("input[name=user]", user);
  await page.fill("input[name=pwd]", user);
  await Promise.all([
    page.waitForURL((u) => u.search === "?fm=2", { timeout: 20000 }),
    page.click("#submit"),
  ]);
  await page.waitForLoadState("load");
  return { context, page };
}

// A click's command is on its way when the click returns, and the page's
// requests are seen here in the order it sends them: once a request the
// page sends after the clicks is seen, so is every one they sent.
export async function requestsSeen(page) {
  await Promise.all([
    page.waitForRequest((r) => r.url().endsWith("/img/edit.svg?after-clicks")),
    page.evaluate(() => fetch("/img/edit.svg?after-clicks").then((r) => r.status)),
  ]);
}
