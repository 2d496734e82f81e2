// Shared behaviour of the application pages: the sidebar (the menu button
// and the sidebar's close button), the debug panel, and postCommand, through
// which the page scripts send the JSON commands of a page. The reply status
// is the whole protocol:
//   222  the command succeeded; the body is an update, a fragment, a URL or empty
//   223  it failed; the body is {"code", "error"}: the error text (HTML) is
//        shown, and after code 9 (the page is stale) the page reloads
//   224  saving was refused; the body is a page update carrying the errors
//   99   a script or other failure stopped the command; the body is an error page
//   401  the session is gone: reload, which leads to the login page
"use strict";

(function () {
  // Was the page before this one in the tab a page of this application?
  // A record opened straight from its address in a new tab has none to go
  // back to (going back would leave for the tab's blank page). Every page
  // of the application marks the tab; a new tab starts without the mark.
  var cameFromApp = false;
  try {
    cameFromApp = sessionStorage.getItem("kx-app") === location.pathname;
    sessionStorage.setItem("kx-app", location.pathname);
  } catch (e) {
    cameFromApp = false;
  }

  function openedFromApp() {
    return cameFromApp && history.length > 1;
  }

  // Narrow screens show the sidebar over the page; wide ones beside it.
  function narrowScreen() {
    return window.matchMedia("(max-width: 800px)").matches;
  }

  function menuClick(bn) {
    var b = document.body;
    if (narrowScreen()) b.classList.toggle("sidebar-open");
    else b.classList.toggle("sidebar-hidden");
  }

  function closeSidebarClick(bn) {
    var b = document.body;
    if (narrowScreen()) b.classList.remove("sidebar-open");
    else b.classList.add("sidebar-hidden");
  }

  // A message box over the page with the server's HTML text; onClose runs
  // once the box is closed (OK, Enter or Escape).
  function showErrorText(html, onClose) {
    var dlg = document.createElement("dialog");
    dlg.className = "msgbox";
    var text = document.createElement("div");
    text.className = "msgbox-text";
    text.innerHTML = html;
    var bar = document.createElement("div");
    bar.className = "msgbox-buttons";
    var ok = document.createElement("button");
    ok.type = "button";
    ok.textContent = "OK";
    ok.addEventListener("click", function () { dlg.close(); });
    bar.appendChild(ok);
    dlg.appendChild(text);
    dlg.appendChild(bar);
    dlg.addEventListener("close", function () {
      dlg.remove();
      if (onClose) onClose();
    });
    document.body.appendChild(dlg);
    dlg.showModal();
    ok.focus();
  }

  // Replaces the whole document by the page a reply carries.
  function showPage(html) {
    document.open();
    document.write(html);
    document.close();
  }

  // Sends a command of this page and settles by the reply status: resolves
  // with {status, text} for 222 and 224; handles every other status itself
  // and then rejects, so callers only apply what succeeded.
  function sendCommand(query, init) {
    init.credentials = "same-origin";
    return fetch(query, init).then(function (r) {
      return r.text().then(function (text) { return { status: r.status, text: text }; });
    }).then(function (r) {
      if (r.status === 222 || r.status === 224) return r;
      if (r.status === 223) {
        var err = null;
        try { err = JSON.parse(r.text); } catch (e) { err = null; }
        // A stale page (9), and a page whose record the server dropped with
        // a lost database connection (10), are loaded afresh.
        var stale = err !== null && (err.code === 9 || err.code === 10);
        showErrorText(err ? String(err.error) : "", stale ? function () { location.reload(); } : null);
      } else if (r.status === 99) {
        showPage(r.text);
      } else if (r.status === 401) {
        location.reload();
      } else {
        showErrorText("HTTP " + r.status);
      }
      throw new Error("command " + query + " answered " + r.status);
    });
  }

  // A command that changes something: query is "?word" or "?word&...", body
  // a string, URLSearchParams or FormData (empty when left out).
  function postCommand(query, body) {
    return sendCommand(query, { method: "POST", body: body === undefined ? "" : body });
  }

  function debugBlock() {
    return document.getElementById("debug-block");
  }

  // Opens the debug panel with everything the session's scripts wrote.
  function showDebug() {
    return sendCommand("?showdbg", { method: "GET" }).then(function (r) {
      var old = debugBlock();
      var box = document.createElement("div");
      box.innerHTML = r.text;
      var block = box.firstElementChild;
      if (!block) return;
      if (old) old.replaceWith(block);
      else (document.querySelector(".main") || document.body).appendChild(block);
    }).catch(function () {});
  }

  function clearDebug() {
    return postCommand("?cleardbg").then(function () {
      var body = document.getElementById("debug-body");
      if (body) body.textContent = "";
    }).catch(function () {});
  }

  function closeDebug() {
    return postCommand("?closedbg").then(function () {
      var block = debugBlock();
      if (block) block.remove();
    }).catch(function () {});
  }

  document.addEventListener("keydown", function (ev) {
    if (ev.key === "Escape" && document.body.classList.contains("sidebar-open"))
      document.body.classList.remove("sidebar-open");
  });

  // A tab strip wider than the screen scrolls: the chosen tab is scrolled
  // into view (the last one would otherwise stand cut at the edge).
  function showChosenTab() {
    var strip = document.querySelector(".topbar .tabs");
    var sel = strip && strip.querySelector(".sel");
    if (!sel || strip.scrollWidth <= strip.clientWidth) return;
    var left = sel.offsetLeft - strip.offsetLeft;
    if (left + sel.offsetWidth > strip.scrollLeft + strip.clientWidth)
      strip.scrollLeft = left + sel.offsetWidth - strip.clientWidth;
    else if (left < strip.scrollLeft)
      strip.scrollLeft = left;
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", showChosenTab);
  else showChosenTab();

  // What the server makes a keyboard stop without being a button or a link
  // (a grid row's icons, a sortable header, a picture's menu, a calendar's
  // day) answers Enter and Space as a click does.
  document.addEventListener("keydown", function (ev) {
    if (ev.key !== "Enter" && ev.key !== " ") return;
    if (ev.defaultPrevented || ev.ctrlKey || ev.altKey || ev.metaKey) return;
    var t = ev.target;
    if (!t || !t.hasAttribute || !t.hasAttribute("tabindex")) return;
    if (/^(A|BUTTON|INPUT|SELECT|TEXTAREA|SUMMARY)$/.test(t.tagName) || t.isContentEditable) return;
    if (t.getAttribute("role") === "tab") return; // the tab list answers its own keys
    // A scrolling box that takes the focus keeps Space for scrolling.
    if (!t.hasAttribute("onclick") && t.tagName !== "IMG" && !t.matches("td.day")) return;
    if (t.hasAttribute("disabled") || t.closest("[disabled]")) return;
    ev.preventDefault();
    t.click();
  });

  // Exit: the session ends on the server and the login page follows at
  // once; the logout's own answer is an empty page that sends the browser
  // there only after a second.
  document.addEventListener("click", function (ev) {
    var a = ev.target.closest ? ev.target.closest(".user-block a[href='?logout']") : null;
    if (!a || ev.button !== 0 || ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.altKey) return;
    ev.preventDefault();
    fetch("?logout", { method: "GET", credentials: "same-origin" }).catch(function () {}).then(function () {
      location.replace(location.pathname);
    });
  });

  // An error page whose text only repeats its title (a refused page says
  // the same in both) shows it once.
  var errTitle = document.querySelector(".error-box h1");
  var errText = document.querySelector(".error-box .error-text");
  if (errTitle && errText && errText.textContent.trim() === errTitle.textContent.trim()) errText.hidden = true;

  // The names the markup and the page scripts call.
  // The print button shows the form's or report's templates; printing one
  // opens the document in a new tab. A record page sends its token. The
  // engine's problems are shown as text, never as markup.
  function printClick() {
    var list = document.getElementById("templates");
    if (list) list.style.display = list.style.display === "none" ? "block" : "none";
  }

  function templateClick(a) {
    document.getElementById("templates").style.display = "none";
    var body = new URLSearchParams();
    var ds = document.getElementById("datastate");
    if (ds) body.set("fresh", ds.dataset.fresh || "");
    // A record page's change still on its way goes first: the document is
    // filled from the record (editform.js).
    var sent = typeof window.changesSent === "function" ? window.changesSent() : Promise.resolve();
    sent.then(function () {
      return postCommand(location.search + "&print=" + a.getAttribute("data-index"), body);
    }).then(function (r) {
      var reply = JSON.parse(r.text);
      if (reply.errors) alertText(reply.errors);
      window.open(reply.file, "_blank");
    }).catch(function () {});
  }

  function alertText(text) {
    var dlg = document.createElement("dialog");
    dlg.className = "msgbox";
    var pre = document.createElement("pre");
    pre.className = "msgbox-text";
    pre.textContent = text;
    var bar = document.createElement("div");
    bar.className = "msgbox-buttons";
    var ok = document.createElement("button");
    ok.type = "button";
    ok.textContent = "OK";
    ok.addEventListener("click", function () { dlg.close(); dlg.remove(); });
    bar.appendChild(ok);
    dlg.append(pre, bar);
    document.body.appendChild(dlg);
    dlg.showModal();
  }

  window.openedFromApp = openedFromApp;
  window.menuClick = menuClick;
  window.printClick = printClick;
  window.templateClick = templateClick;
  window.closeSidebarClick = closeSidebarClick;
  window.postCommand = postCommand;
  window.showDebug = showDebug;
  window.clearDebug = clearDebug;
  window.closeDebug = closeDebug;
})();
