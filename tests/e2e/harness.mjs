// What the browser tests share: a kxwebsrv of the build running from an
// application folder of its own (its page templates, pictures, the client
// library and a demo database that kxdemo builds) on a free loopback port,
// and Debian's build of Chromium's headless shell.
//
// One server, one demo database and one browser serve every case of a test
// file; starting them costs seconds, more on a busy machine:
//
//   import { test, before, after } from "node:test";
//   import { startApp, logIn, ms } from "./harness.mjs";
//   let app;
//   before(async () => { app = await startApp("walk"); });
//   after(async () => { if (app) await app.stop(); });
//   test("...", { timeout: ms(60000) }, async () => {
//     const { context, page } = await logIn(app, "admin");
//     try { ... } finally { await context.close(); }
//   });
//
// startApp(name, options) returns the app:
//   app.base               the demo connection's address ("http://127.0.0.1:port/demo/")
//   app.baseOf(conn)       the address of another connection of options.connections
//   app.dir                the application folder (kxwebsrv.log is there)
//   app.browser            the browser
//   app.newContext(opts)   a browser context (Playwright's options) whose waits
//                          are scaled to the machine; app.newPage(opts) gives
//                          {context, page}
//   app.stop()             ends server and browser, removes the folder (kept
//                          when KX_KEEP_TEST_TMP is set)
// options.language is the server's Language (default "en"); options.chromium
// false starts no Chromium (a file that drives another engine).
// options.editDesign(folder) changes a copy of the demo design before the
// demo connection's database is built from it. options.connections names
// further connections of the same server, each with a database of its own:
// { name: null } is a copy of the demo connection's database as built, for a
// case that must start from untouched data; { name: editDesign } is built
// from a copy of the demo design that editDesign(folder) changes. Cases of a
// file share the server and its data: a case that changes data others read
// logs in to a connection of its own.
//
// Waits scale with the machine: ms(n) is n milliseconds times the factor
// KX_TEST_SLOW gives (CTest sets it from the cores of the machine the build
// was configured on), and never less than 8 / the cores this process may
// run on, nor than the machine's load per core at the moment the wait is
// set (at most 4: CTest's time-outs allow for that much). Every explicit
// wait of a test (Playwright's timeouts, a case's timeout) goes through
// ms().
//
// KX_FIREBIRD_SERVER, when set, names the folder of a private Firebird
// server (scripts/firebird-server): every connection then opens its
// database through that server ("Database=127.0.0.1/port:/path", "DBPwd="
// its SYSDBA password) instead of the embedded engine; so does
// options.databaseServer, the folder of a server startDatabaseServer made.
//
// CTest sets KX_APP_DIR (the built kxwebsrv), KXDEMO (the demo database
// tool), KX_SOURCE_DIR and KX_TEST_TMP. playwright-core needs node 20 or
// later; it drives Debian's chromium-headless-shell (KX_CHROMIUM names
// another Chromium) and downloads no browser of its own.
import { spawn, execFile } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { chromium } from "playwright-core";

export const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};

// How much slower than an 8-core machine this one is now: fewer cores, or
// more work queued than it has cores (other test files, a build, other
// users of the machine beside them), up to LOAD_CAP times. Read at every
// wait, not once: a file that starts on a quiet machine may meet a busy one
// a minute later.
const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
const LOAD_CAP = 4;
const baseSlow = Math.max(1, Number(process.env.KX_TEST_SLOW) || 1, 8 / cores);
export const slowness = () => Math.max(baseSlow, Math.min(LOAD_CAP, os.loadavg()[0] / cores));
export const ms = (n) => Math.round(n * slowness());

const BROWSER = process.env.KX_CHROMIUM || "/usr/bin/chromium-headless-shell";
// Playwright's default for every action and navigation.
const PAGE_WAIT = 30000;
// A sanitizer build's server on a busy machine.
const READY_WAIT = 60000;

// Debian's Chromium headless shell (KX_CHROMIUM another Chromium), through
// Playwright.
export function launchChromium() {
  // Chromium's sandbox refuses to run as root, which the test machines are.
  return chromium.launch({
    executablePath: BROWSER,
    headless: true,
    timeout: ms(PAGE_WAIT),
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking"],
  });
}

// Port (0: one the system picks) if a server can bind it on every address
// now, else 0.
function bindOnce(port) {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.once("error", () => resolve(0));
    s.listen({ port, host: "0.0.0.0", exclusive: true }, () => {
      const bound = s.address().port;
      s.close(() => resolve(bound));
    });
  });
}

// A port the server can bind a moment later, drawn below the range the
// system gives outgoing connections their ports from: the suites beside this
// file open thousands of loopback connections, and one of them could take a
// port of that range before the server binds it.
export async function freePort() {
  let low = 32768;
  try {
    low = Number(fs.readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").split(/\s+/)[0]) || low;
  } catch {}
  for (let i = 0; low > 11024 && i < 100; i++) {
    const port = await bindOnce(10000 + Math.floor(Math.random() * (low - 10000)));
    if (port) return port;
  }
  const port = await bindOnce(0);
  if (!port) throw new Error("no free port");
  return port;
}

function listening(port) {
  return new Promise((resolve) => {
    const c = net.connect(port, "127.0.0.1");
    c.once("connect", () => { c.destroy(); resolve(true); });
    c.once("error", () => resolve(false));
  });
}

async function waitListening(port, child, wait) {
  const end = Date.now() + wait;
  while (Date.now() < end) {
    if (child.exitCode !== null || child.signalCode !== null) return false;
    if (await listening(port)) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

const readIfThere = (file) => {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return "";
  }
};

// Builds Database with kxdemo from the demo design, or from a copy of it
// that editDesign(folder) changes. The print templates go beside it. Each
// build has the engine's lock folder of its own, as builds run side by side.
async function buildDatabase(database, editDesign, engineEnv) {
  const lock = database.replace(/\.fdb$/, "-lock");
  fs.mkdirSync(lock, { recursive: true });
  const args = [database];
  if (editDesign) {
    const design = database.replace(/\.fdb$/, "-design");
    fs.cpSync(path.join(env("KX_SOURCE_DIR"), "demo", "app"), design, { recursive: true });
    editDesign(design);
    args.push(design);
  }
  try {
    await promisify(execFile)(env("KXDEMO"), args, {
      env: { ...engineEnv, FIREBIRD_LOCK: lock },
      maxBuffer: 16 << 20,
    });
  } catch (e) {
    throw new Error(`kxdemo ${args.join(" ")} failed: ${e.message}\n${e.stdout || ""}${e.stderr || ""}`);
  }
}

// The private Firebird server of the folder Dir (options.databaseServer,
// else KX_FIREBIRD_SERVER): {host, password}, where host is
// "127.0.0.1/port"; null when there is none.
function databaseServer(dir) {
  if (!dir) return null;
  const read = (f) => fs.readFileSync(path.join(dir, f), "utf8").trim();
  return { host: `127.0.0.1/${read("port")}`, password: read("SYSDBA.password") };
}

// The application folder the server runs from: the executable, its page
// templates and pictures, the client library and the connections'
// databases. A connection's database is built before the server opens it;
// a copy is taken of a file no running process has open.
async function layOutApp(dir, port, options) {
  const src = env("KX_SOURCE_DIR");
  fs.rmSync(dir, { recursive: true, force: true });
  for (const sub of ["cache", "fb-lock", "fb-tmp", "built"])
    fs.mkdirSync(path.join(dir, sub), { recursive: true });
  fs.cpSync(path.join(src, "languages"), path.join(dir, "languages"), { recursive: true });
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
  // The demo connection's database is built in the application folder, so
  // its print templates are the server's; the others' are built aside, all
  // at once (a build mostly waits for the disk). Copies of the demo's are
  // taken once its build has ended.
  const connections = { demo: "demo.fdb" };
  const builds = [buildDatabase(path.join(dir, "demo.fdb"), options.editDesign, engineEnv)];
  const copies = [];
  for (const [name, edit] of Object.entries(options.connections || {})) {
    if (!/^[a-z][a-z0-9]*$/.test(name) || name === "demo") throw new Error(`bad connection name ${name}`);
    const file = path.join("built", `${name}.fdb`);
    if (edit) builds.push(buildDatabase(path.join(dir, file), edit, engineEnv));
    else copies.push(file);
    connections[name] = file;
  }
  // Every build has ended before a failure is reported.
  for (const r of await Promise.allSettled(builds)) if (r.status === "rejected") throw r.reason;
  for (const file of copies) fs.copyFileSync(path.join(dir, "demo.fdb"), path.join(dir, file));
  const cfg = path.join(dir, "kxwebsrv.cfg");
  let text = `[Server]\nPort=${port}\nLanguage=${options.language || "en"}\nFirebird=2.5\nDebugMode=1\n`;
  const dbServer = databaseServer(options.databaseServer || process.env.KX_FIREBIRD_SERVER);
  for (const [name, file] of Object.entries(connections)) {
    // The server's path is absolute: the database server does not know
    // the application folder.
    const database = dbServer ? `${dbServer.host}:${path.join(dir, file)}\nDBPwd=${dbServer.password}` : file;
    text += `\n[${name}]\nDatabase=${database}\nSessionTime=60\n`;
  }
  fs.writeFileSync(cfg, text);
  fs.chmodSync(cfg, 0o600);
  return engineEnv;
}

// A private Firebird server of the file's own (scripts/firebird-server) in
// a folder named after Name under KX_FIREBIRD_SERVERS, whose cleanup stops
// it should the file not. Returns {dir, start(), stop(), kill()}: start
// again on the same port, the orderly stop, and the crash (SIGKILL).
export async function startDatabaseServer(name) {
  const dir = path.join(env("KX_FIREBIRD_SERVERS"), `${name}-${process.pid}`);
  const script = path.join(env("KX_SOURCE_DIR"), "scripts", "firebird-server");
  const run = (...args) => promisify(execFile)(script, args, { env: process.env });
  fs.rmSync(dir, { recursive: true, force: true });
  const server = {
    dir,
    start: () => run("start", dir),
    stop: () => run("stop", dir),
    kill: async () => {
      const pid = Number(readIfThere(path.join(dir, "firebird.pid")));
      if (!(pid > 0)) throw new Error(`no server runs in ${dir}`);
      process.kill(pid, "SIGKILL");
      await run("stop", dir);
    },
    remove: async () => {
      await run("stop", dir);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  await server.start();
  return server;
}

// Starts the server in a folder named after Name and a browser; see the
// header for Options and what the app offers.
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
  const engineEnv = await layOutApp(dir, port, options);
  const outFile = path.join(dir, "stdout.txt");
  const out = fs.openSync(outFile, "w");
  const server = spawn(path.join(dir, "kxwebsrv"), [], {
    cwd: "/",
    env: engineEnv,
    stdio: ["ignore", out, out],
  });
  let browser = null;
  const stop = async () => {
    if (browser) await browser.close();
    if (server.exitCode === null && server.signalCode === null) {
      const exited = new Promise((r) => server.once("exit", r));
      server.kill("SIGTERM");
      await exited;
    }
    fs.closeSync(out);
    if (!process.env.KX_KEEP_TEST_TMP) fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    const started = Date.now();
    if (!(await waitListening(port, server, ms(READY_WAIT)))) {
      const ended = server.exitCode !== null || server.signalCode !== null;
      const how = ended
        ? `ended (${server.exitCode !== null ? "exit code " + server.exitCode : server.signalCode})`
        : `does not listen on port ${port} after ${Math.round((Date.now() - started) / 1000)} s`;
      const e = new Error(`kxwebsrv ${how}\n--- its output:\n${readIfThere(outFile)}` +
        `\n--- kxwebsrv.log:\n${readIfThere(path.join(dir, "kxwebsrv.log"))}`);
      e.serverEnded = ended;
      throw e;
    }
    if (options.chromium !== false) browser = await launchChromium();
  } catch (e) {
    await stop();
    throw e;
  }
  const origin = `http://127.0.0.1:${port}/`;
  const newContext = async (contextOptions) => {
    const context = await browser.newContext(contextOptions);
    context.setDefaultTimeout(ms(PAGE_WAIT));
    context.setDefaultNavigationTimeout(ms(PAGE_WAIT));
    return context;
  };
  return {
    dir,
    base: origin + "demo/",
    baseOf: (conn) => {
      if (conn !== "demo" && !(options.connections && conn in options.connections))
        throw new Error(`no connection ${conn}`);
      return origin + conn + "/";
    },
    browser,
    newContext,
    newPage: async (contextOptions) => {
      const context = await newContext(contextOptions);
      return { context, page: await context.newPage() };
    },
    stop,
  };
}

// The server empties its cache folder once, before it answers its first
// request (or at its first idle tick, whichever comes first). A test that
// writes files there itself asks for a page first, so that they stay.
export async function cacheEmptied(app) {
  const r = await fetch(app.base);
  await r.text();
  if (!r.ok) throw new Error(`the first request answered ${r.status}`);
}

// Logs User (whose password is the user name, as in the demo) in to the
// connection Conn of App in a new browser context; returns {context, page}
// on the start page.
export async function logIn(app, user, viewport = { width: 1280, height: 800 }, conn = "demo") {
  const { context, page } = await app.newPage({ viewport });
  await page.goto(app.baseOf(conn));
  await page.waitForSelector("#loginform input[name=user]");
  await page.fill("input[name=user]", user);
  await page.fill("input[name=pwd]", user);
  await Promise.all([
    // The first login of a server also loads the design.
    page.waitForURL((u) => u.search === "?fm=2", { timeout: ms(40000) }),
    page.click("#submit"),
  ]);
  await page.waitForLoadState("load");
  return { context, page };
}

// Opens record Id of form Form and waits for its record page (status 200).
export async function openRecord(app, page, form, id) {
  const reply = await page.goto(`${app.base}?fm=${form}&rec=${id}`);
  if (reply.status() !== 200) throw new Error(`?fm=${form}&rec=${id} answered ${reply.status()}`);
  await page.waitForSelector("#datastate", { state: "attached" });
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

// Answers Yes to every question the page asks in its own message boxes (a
// delete, a discard: dialog.msgbox.ask), on the page shown and every page it
// goes to, and gives each question's text to asked: what a person who means
// it does. The boxes of a form's actions and scripts are left to the test.
export async function answerQuestions(page, asked = []) {
  const answer = () => {
    const seen = new WeakSet();
    const look = () => {
      for (const d of document.querySelectorAll("dialog.msgbox.ask[open]")) {
        if (seen.has(d)) continue;
        seen.add(d);
        const text = d.querySelector(".msgbox-text");
        if (window.kxTestAsked) window.kxTestAsked(text ? text.textContent : "");
        const yes = d.querySelector("button[data-answer=yes]");
        if (yes) yes.click();
      }
    };
    new MutationObserver(look).observe(document, { childList: true, subtree: true, attributes: true });
    look();
  };
  // Once a page: later calls get the questions of the first.
  if (answering.has(page)) return answering.get(page);
  answering.set(page, asked);
  await page.exposeBinding("kxTestAsked", (source, text) => { asked.push(text); });
  await page.addInitScript(answer);
  await page.evaluate(answer).catch(() => {});
  return asked;
}
const answering = new WeakMap();
