// What goes wrong on the pages without the user seeing it at once, heard
// the same way in every engine: the browser talks to the server through a
// proxy of the test's own on another loopback port, which notes every
// answer of 400 or more and every request the server did not answer, and
// gives every HTML page a first script that reports the page's script
// errors and unhandled rejections back to it. Classic WebDriver (WebKit's)
// hears neither a page's requests nor its errors, which Playwright hears
// only in Chromium.
//
//   const watch = await startWatch(app);
//   await page.goto(watch.base);          // instead of app.base
//   watch.take()                          // the problems since the last take
//   await watch.stop();
import http from "node:http";

// Where the pages' reports go; the proxy answers it itself.
const REPORT = "/.kx-test-report";

// The page's first script: reports what its own scripts raise. Events of
// resources that fail (a picture) do not reach a listener on the window;
// the requests' answers tell of them.
const REPORTER = `<script>(function () {
  function report(what) {
    try { navigator.sendBeacon(${JSON.stringify(REPORT)}, location.pathname + location.search + ": " + what); } catch (e) {}
  }
  addEventListener("error", function (e) {
    report("script error: " + e.message + " (" + e.filename + ":" + e.lineno + ")");
  });
  addEventListener("unhandledrejection", function (e) {
    report("unhandled rejection: " + (e.reason && e.reason.stack || e.reason));
  });
})();</script>`;

// The reporter goes first in the page's head, else first in its root
// (before the doctype the page would fall into quirks mode). A text
// without either is no page (a command's reply: a fragment, an address)
// and stays as it is.
function withReporter(html) {
  const at = /<head[^>]*>/i.exec(html) || /<html[^>]*>/i.exec(html);
  if (!at) return html;
  return html.slice(0, at.index + at[0].length) + REPORTER + html.slice(at.index + at[0].length);
}

// A proxy in front of App's server (harness.mjs's startApp): base is the
// demo connection's address through it, baseOf(conn) another's.
export async function startWatch(app) {
  const target = new URL(app.base);
  let problems = [];
  const server = http.createServer((req, res) => {
    if (req.url === REPORT) {
      let body = "";
      req.setEncoding("utf8");
      req.on("data", (d) => { body += d; });
      req.on("end", () => {
        problems.push(body);
        res.writeHead(204).end();
      });
      return;
    }
    const up = http.request({
      host: target.hostname,
      port: target.port,
      method: req.method,
      path: req.url,
      headers: req.headers,
    }, (answer) => {
      if (answer.statusCode >= 400) problems.push(`${answer.statusCode} ${req.method} ${req.url}`);
      // A command's reply (222 to 224) is the page script's, never a page.
      const type = String(answer.headers["content-type"] || "");
      const command = answer.statusCode >= 222 && answer.statusCode <= 224;
      if (command || !type.startsWith("text/html") || answer.headers["content-encoding"]) {
        res.writeHead(answer.statusCode, answer.statusMessage, answer.headers);
        answer.pipe(res);
        return;
      }
      const parts = [];
      answer.on("data", (d) => parts.push(d));
      answer.on("end", () => {
        const body = Buffer.from(withReporter(Buffer.concat(parts).toString("utf8")), "utf8");
        const headers = { ...answer.headers, "content-length": String(body.length) };
        delete headers["transfer-encoding"];
        res.writeHead(answer.statusCode, answer.statusMessage, headers);
        res.end(body);
      });
    });
    up.on("error", (e) => {
      // A browser that leaves a page while its pictures load cancels them:
      // that request was given up, not refused.
      if (req.destroyed) return;
      problems.push(`no answer to ${req.method} ${req.url}: ${e.message}`);
      if (!res.headersSent) res.writeHead(502);
      res.end();
    });
    req.on("aborted", () => up.destroy());
    req.pipe(up);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    base: new URL(target.pathname, origin).href,
    baseOf: (conn) => new URL(new URL(app.baseOf(conn)).pathname, origin).href,
    take: () => {
      const seen = problems;
      problems = [];
      return seen;
    },
    stop: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}
