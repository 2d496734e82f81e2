// The login as a person does it: headless Chromium opens the demo
// application's address on a real kxwebsrv, types the demo user and password
// into the login page and must land on the start page with a session, under
// a browser id issued by the login itself.
//
// Run by CTest with KX_APP_DIR (the built kxwebsrv), KXDEMO (the demo database
// tool), KX_SOURCE_DIR and KX_TEST_TMP set. playwright-core needs node 20 or
// later; it drives Debian's chromium and downloads no browser of its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { chromium } from "playwright-core";

const env = (name) => {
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
// templates and pictures, the client library and the demo database.
function layOutApp(dir, port) {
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
  execFileSync(env("KXDEMO"), [path.join(dir, "demo.fdb")], { env: engineEnv, stdio: "pipe" });
  const cfg = path.join(dir, "kxwebsrv.cfg");
  fs.writeFileSync(cfg, `[Server]\nPort=${port}\nLanguage=en\nFirebird=2.5\nDebugMode=1\n\n[demo]\nDatabase=demo.fdb\nSessionTime=60\n`);
  fs.chmodSync(cfg, 0o600);
  return engineEnv;
}

test("a browser logs in to the demo application and lands on its start page", { timeout: 60000 }, async () => {
  const port = await freePort();
  const dir = path.join(env("KX_TEST_TMP"), `e2e-login-${process.pid}`);
  const engineEnv = layOutApp(dir, port);
  const out = fs.openSync(path.join(dir, "stdout.txt"), "w");
  const server = spawn(path.join(dir, "kxwebsrv"), [], {
    cwd: "/",
    env: engineEnv,
    stdio: ["ignore", out, out],
  });
  let browser;
  try {
    assert.ok(
      await waitListening(port, server, 15000),
      "kxwebsrv does not listen: " + fs.readFileSync(path.join(dir, "stdout.txt"), "utf8"),
    );
    // Chromium's sandbox refuses to run as root, which the test machines are.
    browser = await chromium.launch({ executablePath: BROWSER, headless: true, args: ["--no-sandbox"] });
    const context = await browser.newContext();
    const page = await context.newPage();
    const base = `http://127.0.0.1:${port}/demo/`;

    await page.goto(base);
    await page.waitForSelector("#loginform input[name=user]");
    const before = (await context.cookies()).find((c) => c.name === "demo_browserid");
    assert.ok(before && before.value, "the login page sets the browser id cookie");

    await page.fill("input[name=user]", "admin");
    await page.fill("input[name=pwd]", "admin");
    await Promise.all([
      // The first tab of the administrators' interface is the start page.
      page.waitForURL((u) => u.search === "?fm=2", { timeout: 20000 }),
      page.click("#submit"),
    ]);
    await page.waitForLoadState("domcontentloaded");

    // KX_E2E_SCREENSHOT=file.png keeps a picture of the page after login.
    if (process.env.KX_E2E_SCREENSHOT) await page.screenshot({ path: process.env.KX_E2E_SCREENSHOT });
    assert.equal(await page.locator("#loginform").count(), 0, "the page after login is not the login page");
    const after = (await context.cookies()).find((c) => c.name === "demo_browserid");
    assert.ok(after && after.value, "the browser id cookie is set after login");
    assert.notEqual(after.value, before.value, "the login issues a new browser id");

    // The session answers under the new id: the bare connection address is
    // now a refresh page to the start URL, not the login page.
    const root = await page.goto(base);
    assert.ok(root.ok());
    assert.equal(await page.locator("#loginform").count(), 0, "the session is kept");

    const log = fs.readFileSync(path.join(dir, "kxwebsrv.log"), "utf8");
    assert.match(log, /Login \[admin\] complete\. Session count: 1/);
  } finally {
    if (browser) await browser.close();
    server.kill("SIGTERM");
    await new Promise((r) => (server.exitCode !== null ? r() : server.once("exit", r)));
    fs.closeSync(out);
    if (!process.env.KX_KEEP_TEST_TMP) fs.rmSync(dir, { recursive: true, force: true });
  }
});
