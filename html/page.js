// Shared behaviour of the application pages: the texts of the page scripts
// (the page's "kx-messages" object, in the server's language), the message
// boxes and questions of every page, the menus (print, filter, picture and
// file menus, the sidebar on a narrow screen: they take the focus, the arrow
// keys move in them, Escape closes them), the tab strip and the sidebar as
// one keyboard stop each, the debug panel, and postCommand, through which
// the page scripts send the JSON commands of a page. The reply status is
// the whole protocol:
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

  // A page shown again from the browser's back/forward cache (Safari's
  // engine keeps pages there, their "no-store" notwithstanding) shows the
  // server's state of when it was left: the list before a save, the record
  // before its new order line. It is asked for anew; the session on the
  // server keeps the list's page and sort, so the reload shows the same
  // place with what is there now.
  window.addEventListener("pageshow", function (ev) {
    if (ev.persisted) location.reload();
  });

  // --- the texts ---

  var messages = {};
  try {
    var source = document.getElementById("kx-messages");
    if (source) messages = JSON.parse(source.textContent) || {};
  } catch (e) {
    messages = {};
  }

  // The text of Key in the page's language; Fallback (English) when the
  // page carries none.
  function text(key, fallback) {
    var t = messages[key];
    return typeof t === "string" && t ? t : (fallback === undefined ? key : fallback);
  }

  // A text with "%s" replaced by the values in order.
  function format(pattern) {
    var args = Array.prototype.slice.call(arguments, 1);
    var i = 0;
    return String(pattern).replace(/%s/g, function () { return i < args.length ? String(args[i++]) : ""; });
  }

  // The template's own texts: data-text the element's text, data-label
  // its name, data-text-empty what it says while it is empty.
  function translatePage() {
    document.querySelectorAll("[data-text]").forEach(function (el) {
      el.textContent = text(el.getAttribute("data-text"), el.textContent);
    });
    document.querySelectorAll("[data-label]").forEach(function (el) {
      el.setAttribute("aria-label", text(el.getAttribute("data-label")));
    });
    document.querySelectorAll("[data-text-empty]").forEach(function (el) {
      el.setAttribute("data-empty", text(el.getAttribute("data-text-empty"), ""));
    });
  }
  translatePage();

  // --- message boxes ---

  var boxCount = 0;

  // A box over the page: Text (HTML with Html set, else plain text) and
  // one button per answer ({key, caption}); the first answer has the
  // focus, Escape gives the Escape answer (the last one when none is
  // named), the arrow keys move between the buttons. Resolves with the
  // key of the answer.
  function showBox(opts) {
    return new Promise(function (resolve) {
      var dlg = document.createElement("dialog");
      dlg.className = "msgbox" + (opts.kind ? " " + opts.kind : "");
      if (opts.question) dlg.setAttribute("role", "alertdialog");
      var body = document.createElement(opts.pre ? "pre" : "div");
      body.className = "msgbox-text";
      body.id = "msgbox-text-" + (++boxCount);
      if (opts.html) body.innerHTML = opts.html;
      else if (opts.node) body.appendChild(opts.node);
      else body.textContent = opts.text || "";
      dlg.setAttribute("aria-describedby", body.id);
      var bar = document.createElement("div");
      bar.className = "msgbox-buttons";
      var answer = null;
      var buttons = opts.answers.map(function (a, i) {
        var b = document.createElement("button");
        b.type = "button";
        b.textContent = a.caption;
        b.dataset.answer = a.key;
        if (i > 0) b.className = "alt";
        b.addEventListener("click", function () {
          answer = a.key;
          dlg.close();
        });
        bar.appendChild(b);
        return b;
      });
      var onEscape = opts.escape || opts.answers[opts.answers.length - 1].key;
      dlg.addEventListener("cancel", function (ev) {
        ev.preventDefault();
        answer = onEscape;
        dlg.close();
      });
      dlg.addEventListener("keydown", function (ev) {
        if (ev.key !== "ArrowRight" && ev.key !== "ArrowLeft") return;
        var at = buttons.indexOf(document.activeElement);
        var step = ev.key === "ArrowRight" ? 1 : buttons.length - 1;
        buttons[((at < 0 ? 0 : at) + step) % buttons.length].focus();
        ev.preventDefault();
      });
      var back = document.activeElement;
      dlg.addEventListener("close", function () {
        dlg.remove();
        if (back && back.isConnected && back.focus && opts.restoreFocus !== false) back.focus();
        resolve(answer === null ? onEscape : answer);
      });
      dlg.append(body, bar);
      document.body.appendChild(dlg);
      dlg.showModal();
      (opts.node && opts.node.matches("a[href]") ? opts.node : buttons[0]).focus();
    });
  }
  // A question answered Yes or No: resolves true for Yes.
  function ask(question) {
    return showBox({
      text: question, question: true, kind: "ask",
      answers: [{ key: "yes", caption: text("yes", "Yes") }, { key: "no", caption: text("no", "No") }],
    }).then(function (a) { return a === "yes"; });
  }

  // The server's HTML text with OK; onClose runs once the box is closed
  // (OK, Enter or Escape).
  function showErrorText(html, onClose) {
    return showBox({ html: html, answers: [{ key: "ok", caption: text("ok", "OK") }] }).then(function () {
      if (onClose) onClose();
    });
  }

  // Plain text (a print's problems) with OK.
  function alertText(t) {
    return showBox({ text: t, pre: true, answers: [{ key: "ok", caption: text("ok", "OK") }] });
  }

  // --- windows of their own: documents, pictures, addresses ---
  //
  // A browser lets a page open a window only while it handles the user's
  // click: Safari's engine refuses one opened when a command's reply comes,
  // and says nothing. A window for an address the reply will bring is
  // opened in the click and pointed there once the reply comes; where the
  // browser refuses a window anyway, or a reply asks for one unasked, the
  // page offers a link, whose click is the user's own.

  function offerWindow(url) {
    var link = document.createElement("a");
    link.href = url;
    link.target = "_blank";
    link.textContent = text("openDocument", "Open the document");
    link.addEventListener("click", function () {
      var box = link.closest("dialog");
      if (box) box.close();
    });
    showBox({ node: link, answers: [{ key: "close", caption: text("close", "Close") }] });
  }

  // Url in a window of its own, or the link to it.
  function openWindow(url) {
    if (!window.open(url, "_blank")) offerWindow(url);
  }

  // A window opened now, in the click, for the address a reply will give:
  // show(url) points it there (or offers the link), close() closes it when
  // the reply brings none.
  function windowForReply() {
    var win = window.open("", "_blank");
    return {
      show: function (url) {
        if (win && !win.closed) win.location.href = new URL(url, location.href).href;
        else offerWindow(url);
      },
      close: function () {
        if (win && !win.closed) win.close();
      },
    };
  }

  // Replaces the whole document by the page a reply carries.
  function showPage(html) {
    document.open();
    document.write(html);
    document.close();
  }

  // --- commands ---

  // Sends a command of this page and settles by the reply status: resolves
  // with {status, text} for 222 and 224; handles every other status itself
  // and then rejects, so callers only apply what succeeded.
  function sendCommand(query, init) {
    init.credentials = "same-origin";
    return fetch(query, init).then(function (r) {
      return r.text().then(function (t) { return { status: r.status, text: t }; });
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
      } else if (r.status === 503 && jsonErrorText(r.text) !== null) {
        // Short of memory or of room to read a picture: the server's sentence.
        showErrorText(jsonErrorText(r.text), null);
      } else {
        alertText(format(text("httpStatus", "The server answered with status %s."), r.status));
      }
      throw new Error("command " + query + " answered " + r.status);
    });
  }

  // The "error" of a JSON error reply; null for any other text.
  function jsonErrorText(body) {
    try {
      var err = JSON.parse(body);
      return err && typeof err.error === "string" ? err.error : null;
    } catch (e) {
      return null;
    }
  }

  // A command that changes something: query is "?word" or "?word&...", body
  // a string, URLSearchParams or FormData (empty when left out).
  function postCommand(query, body) {
    return sendCommand(query, { method: "POST", body: body === undefined ? "" : body });
  }

  // --- menus ---
  //
  // A menu (role=menu) opens from its button (aria-haspopup, aria-expanded)
  // with the focus on its first entry (role=menuitem); the arrow keys, Home
  // and End move between the entries, Enter and Space choose one, Escape
  // closes the menu and gives the focus back to the button, Tab closes it
  // and goes on from the button. A click outside closes it too.

  var openMenu = null; // {menu, button, hide}

  function menuEntries(menu) {
    return Array.prototype.slice.call(menu.querySelectorAll("[role=menuitem]")).filter(function (e) {
      return !e.hasAttribute("disabled") && e.getClientRects().length > 0;
    });
  }

  // Moves the focus within a menu for the keys that move; true when the
  // key was one of them.
  function menuMove(menu, ev) {
    var items = menuEntries(menu);
    if (!items.length) return false;
    var at = items.indexOf(document.activeElement);
    var to = -1;
    switch (ev.key) {
      case "ArrowDown": to = (at + 1) % items.length; break;
      case "ArrowUp": to = at <= 0 ? items.length - 1 : at - 1; break;
      case "Home": to = 0; break;
      case "End": to = items.length - 1; break;
      default: return false;
    }
    ev.preventDefault();
    items[to].focus();
    return true;
  }

  function showMenu(menu, button, show, hide) {
    closeMenu(false);
    show();
    menuEntries(menu).forEach(function (e) { e.tabIndex = -1; });
    if (button) button.setAttribute("aria-expanded", "true");
    openMenu = { menu: menu, button: button, hide: hide };
    var first = menuEntries(menu)[0];
    if (first) first.focus();
  }

  function closeMenu(focusButton) {
    if (!openMenu) return;
    var m = openMenu;
    openMenu = null;
    m.hide();
    if (m.button) {
      m.button.setAttribute("aria-expanded", "false");
      if (focusButton && m.button.isConnected) m.button.focus();
    }
  }

  function toggleMenu(menu, button, show, hide) {
    if (openMenu && openMenu.menu === menu) closeMenu(true);
    else showMenu(menu, button, show, hide);
  }

  document.addEventListener("keydown", function (ev) {
    if (!openMenu || ev.defaultPrevented) return;
    var menu = openMenu.menu;
    var inside = menu.contains(document.activeElement);
    if (ev.key === "Escape") {
      ev.preventDefault();
      closeMenu(true);
      return;
    }
    if (!inside) return;
    if (ev.key === "Tab") {
      // The next stop is the one after the button, as if the menu were not there.
      closeMenu(true);
      return;
    }
    if (menuMove(menu, ev)) return;
    var item = document.activeElement;
    if ((ev.key === "Enter" || ev.key === " ") && item.getAttribute("role") === "menuitem") {
      // A link with an address follows it on Enter by itself.
      if (ev.key === "Enter" && item.tagName === "A" && item.hasAttribute("href")) return;
      ev.preventDefault();
      item.click();
    }
  });

  document.addEventListener("mousedown", function (ev) {
    if (!openMenu) return;
    var t = ev.target;
    if (openMenu.menu.contains(t) || (openMenu.button && openMenu.button.contains(t))) return;
    closeMenu(false);
  }, true);

  // --- the tab strip and the sidebar's menu: one stop each ---
  //
  // The link of the page shown (else the first) is the stop; the arrow keys,
  // Home and End move between the links.

  function rovingNav(nav) {
    var links = Array.prototype.slice.call(nav.querySelectorAll("a[href]"));
    if (!links.length) return;
    var stop = links.filter(function (a) {
      return a.classList.contains("sel") || (a.parentElement && a.parentElement.classList.contains("sel"));
    })[0] || links[0];
    links.forEach(function (a) { a.tabIndex = a === stop ? 0 : -1; });
    nav.addEventListener("keydown", function (ev) {
      if (ev.ctrlKey || ev.altKey || ev.metaKey) return;
      var at = links.indexOf(document.activeElement);
      if (at < 0) return;
      var to = -1;
      switch (ev.key) {
        case "ArrowDown": case "ArrowRight": to = (at + 1) % links.length; break;
        case "ArrowUp": case "ArrowLeft": to = at === 0 ? links.length - 1 : at - 1; break;
        case "Home": to = 0; break;
        case "End": to = links.length - 1; break;
        default: return;
      }
      ev.preventDefault();
      links[at].tabIndex = -1;
      links[to].tabIndex = 0;
      links[to].focus();
    });
  }

  // The tab of the page shown is the current page for a screen reader too.
  function markCurrentTab() {
    var sel = document.querySelector(".topbar .tabs .sel a");
    if (sel) sel.setAttribute("aria-current", "page");
    var side = document.querySelector(".sidebar .menu .sel > a, .sidebar .menu a.sel");
    if (side) side.setAttribute("aria-current", "page");
  }

  // --- the sidebar ---
  //
  // Narrow screens show the sidebar over the page, opened by the menu
  // button, with the focus in its menu; Escape closes it and gives the
  // focus back. Wide ones show it beside the page; the button hides it.

  function narrowScreen() {
    return window.matchMedia("(max-width: 800px)").matches;
  }

  function sidebarShown() {
    var b = document.body;
    return narrowScreen() ? b.classList.contains("sidebar-open") : !b.classList.contains("sidebar-hidden");
  }

  function markMenuButtons() {
    var shown = sidebarShown();
    document.querySelectorAll("#menubn").forEach(function (bn) {
      bn.setAttribute("aria-controls", "sidebar");
      bn.setAttribute("aria-expanded", shown ? "true" : "false");
    });
  }

  var sidebarOpener = null;

  function sidebarStop() {
    var nav = document.querySelector(".sidebar .menu");
    return (nav && nav.querySelector("a[tabindex='0']")) || document.querySelector(".sidebar a[href]");
  }

  function menuClick(bn) {
    var b = document.body;
    if (narrowScreen()) {
      b.classList.toggle("sidebar-open");
      if (b.classList.contains("sidebar-open")) {
        sidebarOpener = bn || document.getElementById("menubn");
        var stop = sidebarStop();
        // The sidebar slides in; it takes the focus once it is shown.
        if (stop) setTimeout(function () { stop.focus(); }, 0);
      }
    } else {
      b.classList.toggle("sidebar-hidden");
    }
    markMenuButtons();
  }

  function closeSidebar() {
    var b = document.body;
    var wasOpen = b.classList.contains("sidebar-open");
    b.classList.remove("sidebar-open");
    markMenuButtons();
    if (wasOpen) {
      var back = sidebarOpener || document.getElementById("menubn");
      sidebarOpener = null;
      if (back && back.isConnected) back.focus();
    }
  }

  function closeSidebarClick(bn) {
    if (narrowScreen()) closeSidebar();
    else {
      document.body.classList.add("sidebar-hidden");
      markMenuButtons();
      var menu = document.getElementById("menubn");
      if (menu) menu.focus();
    }
  }

  document.addEventListener("keydown", function (ev) {
    if (ev.key === "Escape" && !ev.defaultPrevented && document.body.classList.contains("sidebar-open")) {
      ev.preventDefault();
      closeSidebar();
    }
  });

  // A tap beside the open sidebar closes it.
  document.addEventListener("click", function (ev) {
    if (!document.body.classList.contains("sidebar-open")) return;
    var t = ev.target;
    if (t.closest && (t.closest("#sidebar") || t.closest("#menubn"))) return;
    closeSidebar();
  });

  window.matchMedia("(max-width: 800px)").addEventListener("change", function () {
    document.body.classList.remove("sidebar-open");
    markMenuButtons();
  });

  // --- the debug panel ---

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
      else (document.querySelector("main") || document.body).appendChild(block);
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

  // A list, report or user monitor wider than its box: its frame is marked
  // on each side where columns are hidden (style.css shades that side), as
  // it scrolls and as the window changes.
  function markScrollSides(box) {
    var frame = box.parentElement;
    var left = box.scrollLeft > 1;
    var right = box.scrollLeft + box.clientWidth < box.scrollWidth - 1;
    frame.classList.toggle("more-left", left);
    frame.classList.toggle("more-right", right);
  }

  function watchScrollSides() {
    document.querySelectorAll(".scrollframe > .data").forEach(function (box) {
      var mark = function () { markScrollSides(box); };
      box.addEventListener("scroll", mark, { passive: true });
      window.addEventListener("resize", mark);
      if (window.ResizeObserver) {
        var seen = new ResizeObserver(mark);
        seen.observe(box);
        if (box.firstElementChild) seen.observe(box.firstElementChild);
      }
      mark();
    });
  }

  function setUpFrame() {
    document.querySelectorAll(".topbar .tabs, .sidebar .menu").forEach(rovingNav);
    markCurrentTab();
    markMenuButtons();
    showChosenTab();
    watchScrollSides();
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", setUpFrame);
  else setUpFrame();

  // The skip link leads the focus into the page's work.
  document.addEventListener("click", function (ev) {
    var a = ev.target.closest ? ev.target.closest("a.skip") : null;
    if (!a) return;
    var main = document.getElementById("content");
    if (!main) return;
    ev.preventDefault();
    main.focus();
  });

  // What the server makes a keyboard stop without being a button or a link
  // (a grid row's icons, a sortable header, a picture's menu, a calendar's
  // day) answers Enter and Space as a click does.
  document.addEventListener("keydown", function (ev) {
    if (ev.key !== "Enter" && ev.key !== " ") return;
    if (ev.defaultPrevented || ev.ctrlKey || ev.altKey || ev.metaKey) return;
    var t = ev.target;
    if (!t || !t.hasAttribute || !t.hasAttribute("tabindex")) return;
    if (/^(A|BUTTON|INPUT|SELECT|TEXTAREA|SUMMARY)$/.test(t.tagName) || t.isContentEditable) return;
    var role = t.getAttribute("role");
    if (role === "tab" || role === "menuitem") return; // they answer their own keys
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

  // --- printing ---
  //
  // The print button opens the menu of the form's or report's templates;
  // printing one opens the document in a new tab. A record page sends its
  // token. The engine's problems are shown as text, never as markup.

  function printClick() {
    var list = document.getElementById("templates");
    if (!list) return;
    var button = document.getElementById("printbn");
    toggleMenu(list, button,
      function () {
        list.style.left = button.offsetLeft + "px";
        list.style.display = "block";
      },
      function () { list.style.display = "none"; });
  }

  function templateClick(a) {
    closeMenu(true);
    var list = document.getElementById("templates");
    if (list) list.style.display = "none";
    var body = new URLSearchParams();
    var ds = document.getElementById("datastate");
    if (ds) body.set("fresh", ds.dataset.fresh || "");
    var win = windowForReply();
    // A record page's change still on its way goes first: the document is
    // filled from the record (editform.js).
    var sent = typeof window.changesSent === "function" ? window.changesSent() : Promise.resolve();
    sent.then(function () {
      return postCommand(location.search + "&print=" + a.getAttribute("data-index"), body);
    }).then(function (r) {
      var reply = JSON.parse(r.text);
      if (reply.errors) alertText(reply.errors);
      if (reply.file) win.show(reply.file);
      else win.close();
    }).catch(function () { win.close(); });
  }

  window.kxText = text;
  window.kxFormat = format;
  window.kxAsk = ask;
  window.kxShowBox = showBox;
  window.kxAlert = alertText;
  window.kxOpenWindow = openWindow;
  window.kxMenu = { show: showMenu, close: closeMenu, toggle: toggleMenu, move: menuMove,
    isOpen: function (menu) { return !!openMenu && openMenu.menu === menu; } };
  window.openedFromApp = openedFromApp;
  window.menuClick = menuClick;
  window.printClick = printClick;
  window.templateClick = templateClick;
  window.closeSidebarClick = closeSidebarClick;
  window.postCommand = postCommand;
  window.showErrorText = showErrorText;
  window.showDebug = showDebug;
  window.clearDebug = clearDebug;
  window.closeDebug = closeDebug;
})();
