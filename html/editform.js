// The record page: sends what the user changes (fieldChange), saves,
// cancels and deletes the record, and applies the page update the server
// answers to every command that changes the record: field values, images,
// labels, control properties, re-rendered grids and pivot tables, the
// errors block, message boxes and navigation. A form's buttons run on the
// server (bnClick); a message box their work shows posts the answer chosen.
// Every command but cancel posts the page's token ("fresh", the data-state
// input) back; postCommand (page.js) settles the reply status.
"use strict";

(function () {
  function dataState() {
    return document.getElementById("datastate");
  }

  function fresh() {
    var ds = dataState();
    return ds ? ds.dataset.fresh : "";
  }

  // The page's own address with the command word added.
  function commandUrl(word) {
    var q = location.search || "?";
    return q + (q.length > 1 ? "&" : "") + word;
  }

  function formBody(pairs) {
    var b = new URLSearchParams();
    pairs.forEach(function (p) { b.append(p[0], p[1]); });
    return b;
  }

  // Was this page opened from another page of this application (page.js
  // knows)? One opened straight from its address in a new tab was not.
  function openedFromHere() {
    return typeof window.openedFromApp === "function" ? window.openedFromApp() : history.length > 1;
  }

  // Back to where the record was opened from: the previous page, else the
  // row's main record, else the form's list.
  function goBack() {
    if (openedFromHere()) {
      history.back();
      return;
    }
    var q = new URLSearchParams(location.search);
    var fm = q.get("fm"), rec = q.get("rec");
    if (fm && rec && q.get("tbl")) location.href = "?fm=" + fm + "&rec=" + rec;
    else location.href = fm ? "?fm=" + fm : "?";
  }

  // --- the page update ---

  // An image address gets a changing suffix: an upload keeps the file
  // name, and the browser would show the picture it cached.
  function freshSrc(src) {
    if (!src) return src;
    return src + (src.indexOf("?") < 0 ? "?" : "&") + "v=" + Date.now();
  }

  function setFieldValue(item) {
    var id = item.field;
    var el = document.getElementById(id);
    if (item.key !== undefined) {
      // A lookup box: its key in the hidden input, its text in the box.
      var key = document.querySelector("input[type=hidden][name=" + id + "]");
      if (key) key.value = String(item.key);
      if (el) el.value = item.value;
      return;
    }
    if (!el) return;
    if (el.type === "checkbox") {
      el.checked = item.value === "1" || item.value === "True" || item.value === "-1";
      el.value = el.checked ? "1" : "0";
    } else if ("value" in el) {
      el.value = item.value;
    } else {
      el.textContent = item.value;
    }
  }

  function applyProp(p) {
    var el = document.getElementById(p.name);
    if (!el) return;
    var v = String(p.value);
    switch (p.prop) {
      case "visible":
        el.style.display = v === "1" ? "" : "none";
        break;
      case "enabled":
        if (v === "1") el.removeAttribute("disabled");
        else el.setAttribute("disabled", "");
        break;
      case "color":
        el.style.backgroundColor = v;
        break;
      case "caption":
        el.innerHTML = v;
        break;
      case "bounds": {
        var b = v.split(";");
        if (b.length === 4) {
          el.style.left = b[0] + "px";
          el.style.top = b[1] + "px";
          el.style.width = b[2] + "px";
          el.style.height = b[3] + "px";
        }
        break;
      }
      case "font": {
        var f = v.split(";");
        if (f[0]) el.style.fontFamily = f[0];
        if (f[1]) el.style.fontSize = f[1] + "pt";
        var st = f[2] || "";
        el.style.fontWeight = st.indexOf("b") >= 0 ? "bold" : "normal";
        el.style.fontStyle = st.indexOf("i") >= 0 ? "italic" : "normal";
        var deco = [];
        if (st.indexOf("u") >= 0) deco.push("underline");
        if (st.indexOf("s") >= 0) deco.push("line-through");
        el.style.textDecoration = deco.length ? deco.join(" ") : "none";
        if (f[3]) el.style.color = f[3];
        break;
      }
      case "tabindex":
        // A page control's is its active sheet (a script switched it).
        if (p.type === "TkxPageControl" && window.pagecontrol_show) window.pagecontrol_show(p.name, Number(v));
        else el.tabIndex = Number(v);
        break;
      default:
        el.setAttribute("data-" + p.prop, v);
    }
  }

  // A grid's update is the table inside its box: the box keeps its place.
  function replaceHtml(id, html) {
    var el = document.getElementById(id);
    // An empty text: the grid cannot be drawn here, keep what is shown.
    if (el && html) el.innerHTML = html;
  }

  // The messages go into the errors box (an alert region: screen readers
  // read them out), and the fields at fault are marked for eye and ear.
  function showErrors(errors) {
    var box = document.getElementById("errs");
    document.querySelectorAll(".err").forEach(function (el) { el.classList.remove("err"); });
    document.querySelectorAll("[aria-invalid]").forEach(function (el) { el.removeAttribute("aria-invalid"); });
    if (!box) return;
    var html = "";
    errors.forEach(function (e) {
      html += e.msg + "<br>";
      if (e.id) {
        var el = document.getElementById("f" + e.id);
        if (el) {
          el.classList.add("err");
          el.setAttribute("aria-invalid", "true");
        }
      }
    });
    box.innerHTML = html;
    box.style.display = html ? "" : "none";
    placeErrors(box);
  }

  // The errors box stands over the bottom of the window: the page gets room
  // below its end, so that nothing stays under the box, and the box a
  // button that closes it.
  function placeErrors(box) {
    var main = document.getElementById("content");
    var shown = box.style.display !== "none" && box.textContent.trim() !== "";
    if (shown && !box.querySelector(".errs-close")) {
      var close = document.createElement("button");
      close.type = "button";
      close.className = "errs-close";
      close.textContent = "\u00d7";
      close.setAttribute("aria-label", window.kxText ? window.kxText("close", "Close") : "Close");
      close.addEventListener("click", function () {
        box.style.display = "none";
        placeErrors(box);
      });
      box.appendChild(close);
    }
    if (main) main.style.paddingBottom = shown ? (box.offsetHeight + 24) + "px" : "";
  }

  // A refused save leaves the focus on the first field at fault that can
  // take it (the page's order), else on the errors box.
  function focusFirstInvalid() {
    var fields = document.querySelectorAll("[aria-invalid=true]");
    for (var i = 0; i < fields.length; i++) {
      var el = fields[i];
      if (el.disabled || el.offsetParent === null) continue;
      el.focus();
      if (document.activeElement === el) return;
    }
    var box = document.getElementById("errs");
    if (box && box.style.display !== "none") {
      if (!box.hasAttribute("tabindex")) box.setAttribute("tabindex", "-1");
      box.focus();
    }
  }

  // --- buttons and message boxes ---

  // A button's command or a box's answer on its way: a second press must
  // not run the button again before the first one's reply is applied.
  var busy = false;

  function sendPageCommand(word, pairs) {
    busy = true;
    return postCommand(commandUrl(word), formBody(pairs))
      .then(function (r) { applyReply(r.text); })
      .catch(function () {})
      .then(function () { busy = false; });
  }

  // A change still on its way goes first: the button's work reads the
  // record, which must hold what the user typed.
  function bnClick(name) {
    if (busy) return Promise.resolve();
    busy = true;
    return changesSettled.then(function () {
      return sendPageCommand("bnclick", [["fresh", fresh()], ["bn", name]]);
    });
  }

  // The captions of the answer words a box may carry, in the page's
  // language (page.js's texts have the same keys).
  var answerCaptions = {
    yes: "Yes", no: "No", ok: "OK", cancel: "Cancel", abort: "Abort", retry: "Retry",
    ignore: "Ignore", all: "All", noToAll: "No to all", yesToAll: "Yes to all",
    help: "Help", close: "Close",
  };
  Object.keys(answerCaptions).forEach(function (k) {
    answerCaptions[k] = window.kxText ? window.kxText(k, answerCaptions[k]) : answerCaptions[k];
  });
  // What Escape answers: the first of these the box offers.
  var escapeAnswers = ["cancel", "close", "no", "noToAll", "abort", "ignore", "ok"];
  // The sign of each message type: warning, error, information, confirmation
  // (a custom box has none).
  var typeSigns = ["!", "\u00d7", "i", "?"];

  // The message box of "msgInfo". The server waits for its answer, so the
  // box stays until one of its buttons is chosen: the first one by Enter
  // (it has the focus), the box's cancel-like one by Escape; the arrow keys
  // move between the buttons. The answer posts msgbnclick.
  function showMessage(info) {
    var names = (info.buttons || []).filter(function (n) { return answerCaptions[n]; });
    if (!names.length) names = ["ok"];
    var type = Number(info.type) || 0;
    var dlg = document.createElement("dialog");
    dlg.className = "msgbox msgbox-type" + type;
    dlg.setAttribute("role", type === 3 ? "alertdialog" : "dialog");
    var head = document.createElement("div");
    head.className = "msgbox-head";
    if (typeSigns[type]) {
      var sign = document.createElement("span");
      sign.className = "msgbox-icon";
      sign.setAttribute("aria-hidden", "true");
      sign.textContent = typeSigns[type];
      head.appendChild(sign);
    }
    if (info.title) {
      var title = document.createElement("div");
      title.className = "msgbox-title";
      title.id = "msgbox-title";
      title.innerHTML = info.title;
      head.appendChild(title);
      dlg.setAttribute("aria-labelledby", "msgbox-title");
    }
    if (head.firstChild) dlg.appendChild(head);
    var text = document.createElement("div");
    text.className = "msgbox-text";
    text.id = "msgbox-text";
    text.innerHTML = info.msg || "";
    dlg.appendChild(text);
    dlg.setAttribute("aria-describedby", "msgbox-text");
    var bar = document.createElement("div");
    bar.className = "msgbox-buttons";
    var answered = false;
    var buttons = names.map(function (name, i) {
      var b = document.createElement("button");
      b.type = "button";
      b.textContent = answerCaptions[name];
      b.dataset.answer = name;
      if (i > 0) b.className = "alt";
      b.addEventListener("click", function () { answer(name); });
      bar.appendChild(b);
      return b;
    });
    dlg.appendChild(bar);

    function answer(name) {
      if (answered) return;
      answered = true;
      buttons.forEach(function (b) { b.disabled = true; });
      dlg.close();
      sendPageCommand("msgbnclick", [["fresh", fresh()], ["bn", name + "bn"]]);
    }
    var onEscape = names.length === 1 ? names[0] : escapeAnswers.filter(function (n) {
      return names.indexOf(n) >= 0;
    })[0];
    dlg.addEventListener("cancel", function (ev) {
      ev.preventDefault();
      if (onEscape) answer(onEscape);
    });
    dlg.addEventListener("keydown", function (ev) {
      var at = buttons.indexOf(document.activeElement);
      if (ev.key === "ArrowRight" || ev.key === "ArrowLeft") {
        var step = ev.key === "ArrowRight" ? 1 : buttons.length - 1;
        buttons[((at < 0 ? 0 : at) + step) % buttons.length].focus();
        ev.preventDefault();
      } else if (ev.key === "Enter" && at < 0) {
        ev.preventDefault();
        answer(names[0]);
      }
    });
    dlg.addEventListener("close", function () {
      // A browser may close a box on a repeated Escape: it still waits.
      if (!answered) {
        dlg.showModal();
        return;
      }
      dlg.remove();
    });
    document.body.appendChild(dlg);
    dlg.showModal();
    buttons[0].focus();
  }

  function navigate(url, option) {
    if (url === "back") {
      goBack();
    } else if (option === 2) {
      window.kxOpenWindow(url);
    } else if (option === 1) {
      location.replace(url);
    } else {
      location.href = url;
    }
  }

  function applyUpdate(u) {
    // The reply came after the click: a browser may refuse the window and
    // get the link instead (page.js).
    if (u.docUrl) window.kxOpenWindow(u.docUrl);
    if (u.printErrors) window.kxAlert(u.printErrors);
    if (u.gotoUrl) {
      navigate(u.gotoUrl, u.gotoOption);
      return;
    }
    (u.fields || []).forEach(setFieldValue);
    (u.images || []).forEach(function (i) {
      var img = document.getElementById(i.field);
      if (img) img.src = freshSrc(i.src);
    });
    (u.labels || []).forEach(function (l) {
      document.querySelectorAll("[fieldname]").forEach(function (el) {
        if (el.getAttribute("fieldname") === l.fieldName) el.innerHTML = l.value;
      });
    });
    if ((u.labels || []).length && window.fitLabels) window.fitLabels();
    (u.props || []).forEach(applyProp);
    (u.tables || []).forEach(function (t) { replaceHtml(t.table, t.html); });
    (u.queries || []).forEach(function (q) { replaceHtml(q.query, q.html); });
    (u.pivots || []).forEach(function (p) {
      var box = document.getElementById("pgrid" + p.pivot);
      if (box) box.innerHTML = p.html;
    });
    if ((u.pivots || []).length && window.fitPivots) window.fitPivots();
    if (u.errors) showErrors(u.errors);
    if (u.debug) {
      var body = document.getElementById("debug-body");
      if (body) body.insertAdjacentHTML("beforeend", u.debug);
      else if (window.showDebug) window.showDebug();
    }
    var ds = dataState();
    if (ds && (u.fields || []).length) ds.dataset.modified = "1";
    if (u.msgInfo) showMessage(u.msgInfo);
  }

  function applyReply(text) {
    if (!text) return;
    var u;
    try { u = JSON.parse(text); } catch (e) { return; }
    applyUpdate(u);
  }

  // --- what the user does ---

  // Settles once every field change sent so far has been answered. Each
  // command goes on its own connection, so a save sent while a change is on
  // its way could reach the server first: the record would be saved and
  // closed without that change, which then finds no record to change.
  var changesSettled = Promise.resolve();

  // A save, cancel or delete on its way or done (the page is leaving): a
  // second click must not send it again, whose reply (the record is gone)
  // would show an error over the page. A refused one leaves the buttons
  // usable. (A page the browser shows again from its cache is loaded
  // afresh: page.js.)
  var closing = false;

  // The changed field goes first (its name is the command's field), then
  // the token; a check box sends "1"/"0", a lookup box its key input.
  function fieldChange(el) {
    // A page that addresses no record (a copy opened as a file) has no
    // record set on the server to change.
    if (!/[?&]fm=\d+/.test(location.search)) return Promise.resolve();
    var value = el.type === "checkbox" ? (el.checked ? "1" : "0") : el.value;
    if (el.type === "checkbox") el.value = value;
    var body = formBody([[el.name, value], ["fresh", fresh()]]);
    var sent = postCommand(commandUrl("fieldchange"), body)
      .then(function (r) { applyReply(r.text); }).catch(function () {});
    changesSettled = changesSettled.then(function () { return sent; });
    return sent;
  }

  // A question the form's design asks first (a Promise of the answer).
  function confirmFirst(asked, key, english) {
    return asked ? window.kxAsk(window.kxText(key, english)) : Promise.resolve(true);
  }

  function okClick() {
    if (closing) return Promise.resolve();
    var ds = dataState();
    closing = true;
    return confirmFirst(ds && ds.dataset.confirmSave === "1", "askSave", "Save the record?").then(function (yes) {
      if (!yes) throw new Error("not saved");
      return changesSettled;
    }).then(function () {
      return postCommand(commandUrl("post"), formBody([["fresh", fresh()]]));
    }).then(function (r) {
      // Saved, the page is leaving: it stays closed for further clicks.
      if (r.status !== 224) return goBack();
      closing = false;
      applyReply(r.text);
      focusFirstInvalid();
    }).catch(function () { closing = false; });
  }

  function cancelClick() {
    var ds = dataState();
    var editing = ds && (ds.dataset.state === "edit" || ds.dataset.state === "insert");
    if (closing) return Promise.resolve();
    closing = true;
    var asked = editing && ds.dataset.confirmCancel === "1";
    return confirmFirst(asked, "askDiscard", "Discard the changes?").then(function (yes) {
      if (!yes) throw new Error("not cancelled");
      return postCommand(commandUrl("cancel"));
    }).then(goBack).catch(function () { closing = false; });
  }

  function deleteClick() {
    if (closing) return Promise.resolve();
    closing = true;
    return confirmFirst(true, "askDeleteRecord", "Delete the record?").then(function (yes) {
      if (!yes) throw new Error("not deleted");
      return postCommand(commandUrl("del"), formBody([["fresh", fresh()]]));
    }).then(goBack).catch(function () { closing = false; });
  }

  document.addEventListener("DOMContentLoaded", function () {
    var errs = document.getElementById("errs");
    if (errs) placeErrors(errs);
    var pending = document.getElementById("$msginfo");
    if (pending) {
      try { showMessage(JSON.parse(pending.textContent)); } catch (e) { /* no box */ }
    }
  });

  // The other commands that work on the record as the user left it (a
  // duplicate saves it first, a query's new record is filled from it, a
  // print reads it) wait for this too: grids.js and page.js.
  window.changesSent = function () { return changesSettled; };
  window.fieldChange = fieldChange;
  window.okClick = okClick;
  window.cancelClick = cancelClick;
  window.deleteClick = deleteClick;
  window.bnClick = bnClick;
  window.applyPageUpdate = applyUpdate;
  window.focusFirstInvalid = focusFirstInvalid;
})();
