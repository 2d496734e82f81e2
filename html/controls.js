// The parts of a record page's controls that run in the browser alone:
// the fixed item lists of combo boxes, the date and time pickers, the tab
// switching of page controls, and the picture and file menus. The markup's
// inline handlers call these by name; what reaches the server (field
// changes, lists loaded from other forms, uploads, page switching) belongs
// to the page scripts of those commands. A menu entry is handed on as the
// event "controlcommand" on its control, with detail {action, id}.
"use strict";

(function () {
  var settings = typeof formatSettings !== "undefined" ? formatSettings
    : { shortDateFormat: "dd.mm.yyyy", dateSeparator: ".", longTimeFormat: "hh:nn:ss", timeSeparator: ":" };

  // --- what is open (one list, menu or picker at a time) ---
  var openList = null;   // {input, list}
  var openPopup = null;  // a menu or picker element

  function fireChange(input) {
    input.dispatchEvent(new Event("change", { bubbles: true }));
  }

  function closeAll() {
    closeList();
    if (openPopup) {
      openPopup.remove();
      openPopup = null;
    }
  }

  // The element whose handler runs now: the inline handlers pass nothing.
  function handlerElement() {
    var ev = window.event;
    return ev ? ev.currentTarget || ev.target : null;
  }

  // --- fixed item lists ---

  function inputOf(el) {
    if (!el) return null;
    if (el.tagName === "BUTTON") el = el.previousElementSibling;
    return el && el.tagName === "INPUT" ? el : null;
  }

  function rowsOf(list) {
    return Array.prototype.slice.call(list.querySelectorAll("tr"));
  }

  function itemText(tr) {
    var td = tr.querySelector("td");
    return !td || td.hasAttribute("empty") ? "" : td.textContent;
  }

  function selectRow(list, tr) {
    rowsOf(list).forEach(function (r) { r.classList.toggle("sel", r === tr); });
    if (tr) tr.scrollIntoView({ block: "nearest" });
  }

  function openFixedList(input) {
    var list = document.getElementById(input.id + "l");
    if (!list || input.disabled) return;
    closeAll();
    list.style.visibility = "visible";
    openList = { input: input, list: list };
    var current = rowsOf(list).filter(function (r) { return itemText(r) === input.value; })[0];
    selectRow(list, current || null);
  }

  function closeList() {
    if (!openList) return;
    openList.list.style.visibility = "hidden";
    openList = null;
  }

  function chooseRow(tr) {
    var input = openList.input;
    var text = itemText(tr);
    closeList();
    input.focus();
    if (input.value === text) return;
    input.value = text;
    fireChange(input);
  }

  function showFixedList() {
    var input = inputOf(handlerElement());
    if (!input) return;
    if (openList && openList.input === input) closeList();
    else openFixedList(input);
  }

  function fixedCbxKeyDown() {
    var ev = window.event;
    var input = inputOf(handlerElement());
    if (!ev || !input) return;
    var isOpen = openList && openList.input === input;
    if (ev.key === "ArrowDown" || ev.key === "ArrowUp") {
      ev.preventDefault();
      if (!isOpen) {
        openFixedList(input);
        return;
      }
      var rows = rowsOf(openList.list);
      var at = rows.findIndex(function (r) { return r.classList.contains("sel"); });
      at = ev.key === "ArrowDown" ? Math.min(rows.length - 1, at + 1) : Math.max(0, at - 1);
      selectRow(openList.list, rows[at] || null);
    } else if (ev.key === "Enter" && isOpen) {
      ev.preventDefault();
      var sel = openList.list.querySelector("tr.sel");
      if (sel) chooseRow(sel);
      else closeList();
    } else if (ev.key === "Escape" && isOpen) {
      ev.preventDefault();
      closeList();
    }
  }

  // --- popups: menus and pickers, placed below their control ---

  function showPopup(el, anchor) {
    closeAll();
    el.style.visibility = "hidden";
    document.body.appendChild(el);
    var r = anchor.getBoundingClientRect();
    var left = Math.min(r.left, window.innerWidth - el.offsetWidth - 4);
    var top = r.bottom + 2;
    if (top + el.offsetHeight > window.innerHeight) top = Math.max(0, r.top - el.offsetHeight - 2);
    el.style.left = Math.max(0, left) + "px";
    el.style.top = top + "px";
    el.style.visibility = "";
    openPopup = el;
  }

  function make(tag, cls, text) {
    var el = document.createElement(tag);
    if (cls) el.className = cls;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  // --- date and time texts in the server's formats ---

  function pad(n, len) {
    var s = String(n);
    while (s.length < len) s = "0" + s;
    return s;
  }

  function formatDate(d, fmt) {
    return fmt.replace(/yyyy|yy|mm|m|dd|d/g, function (t) {
      switch (t) {
        case "yyyy": return pad(d.getFullYear(), 4);
        case "yy": return pad(d.getFullYear() % 100, 2);
        case "mm": return pad(d.getMonth() + 1, 2);
        case "m": return String(d.getMonth() + 1);
        case "dd": return pad(d.getDate(), 2);
        default: return String(d.getDate());
      }
    });
  }

  // The parts of a text in the order the format names them; null when the
  // text does not fit.
  function parseParts(text, fmt, names) {
    var order = fmt.match(new RegExp(names.map(function (n) { return n + "+"; }).join("|"), "g")) || [];
    var nums = (text || "").match(/\d+/g);
    if (!nums || nums.length < order.length) return null;
    var parts = {};
    order.forEach(function (o, i) { parts[o.charAt(0)] = parseInt(nums[i], 10); });
    return parts;
  }

  function parseDate(text, fmt) {
    var p = parseParts(text, fmt, ["d", "m", "y"]);
    if (!p || !p.d || !p.m || p.y === undefined) return null;
    var y = p.y < 100 ? 2000 + p.y : p.y;
    var d = new Date(y, p.m - 1, p.d);
    return d.getMonth() === p.m - 1 ? d : null;
  }

  function formatTime(h, n, s, fmt) {
    return fmt.replace(/hh|h|nn|n|ss|s/g, function (t) {
      var v = t.charAt(0) === "h" ? h : t.charAt(0) === "n" ? n : s;
      return t.length === 2 ? pad(v, 2) : String(v);
    });
  }

  // --- the calendar ---

  var monthNames = ["January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December"];
  var dayNames = ["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"];

  function showCalendar(button) {
    var input = inputOf(button);
    if (!input || input.readOnly || input.disabled) return;
    var chosen = parseDate(input.value, settings.shortDateFormat);
    var shown = chosen ? new Date(chosen.getFullYear(), chosen.getMonth(), 1)
      : new Date(new Date().getFullYear(), new Date().getMonth(), 1);
    var el = make("div", "picker calendar");
    var head = make("div", "pickhead");
    var prev = make("button", "prev", "\u2039");
    var title = make("span", "title");
    var next = make("button", "next", "\u203a");
    prev.type = next.type = "button";
    head.append(prev, title, next);
    var table = make("table");
    el.append(head, table);

    function draw() {
      title.textContent = monthNames[shown.getMonth()] + " " + shown.getFullYear();
      table.textContent = "";
      var hr = make("tr");
      dayNames.forEach(function (n) { hr.appendChild(make("th", "", n)); });
      table.appendChild(hr);
      var first = (shown.getDay() + 6) % 7; // Monday first
      var days = new Date(shown.getFullYear(), shown.getMonth() + 1, 0).getDate();
      var today = new Date();
      var tr = null;
      for (var cell = 0; cell < first + days; cell++) {
        if (cell % 7 === 0) { tr = make("tr"); table.appendChild(tr); }
        var day = cell - first + 1;
        if (day < 1) { tr.appendChild(make("td")); continue; }
        var td = make("td", "day", String(day));
        var date = new Date(shown.getFullYear(), shown.getMonth(), day);
        if (chosen && date.getTime() === chosen.getTime()) td.classList.add("sel");
        if (date.toDateString() === today.toDateString()) td.classList.add("today");
        td.dataset.day = String(day);
        tr.appendChild(td);
      }
    }

    prev.addEventListener("click", function () { shown.setMonth(shown.getMonth() - 1); draw(); });
    next.addEventListener("click", function () { shown.setMonth(shown.getMonth() + 1); draw(); });
    table.addEventListener("click", function (ev) {
      var td = ev.target.closest("td.day");
      if (!td) return;
      var text = formatDate(new Date(shown.getFullYear(), shown.getMonth(), +td.dataset.day),
        settings.shortDateFormat);
      closeAll();
      input.focus();
      if (input.value === text) return;
      input.value = text;
      fireChange(input);
    });
    draw();
    showPopup(el, input);
  }

  // --- the time picker ---

  function timeSelect(cls, count, value) {
    var sel = make("select", cls);
    for (var i = 0; i < count; i++) {
      var o = make("option", "", pad(i, 2));
      o.value = String(i);
      if (i === value) o.selected = true;
      sel.appendChild(o);
    }
    return sel;
  }

  function showTime(button) {
    var input = inputOf(button);
    if (!input || input.readOnly || input.disabled) return;
    var p = parseParts(input.value, settings.longTimeFormat, ["h", "n", "s"]) || {};
    var now = new Date();
    var h = p.h !== undefined && p.h < 24 ? p.h : now.getHours();
    var n = p.n !== undefined && p.n < 60 ? p.n : now.getMinutes();
    var s = p.s !== undefined && p.s < 60 ? p.s : 0;
    var el = make("div", "picker timepicker");
    var row = make("div", "pickhead");
    var hs = timeSelect("hh", 24, h), ns = timeSelect("nn", 60, n), ss = timeSelect("ss", 60, s);
    row.append(hs, make("span", "", settings.timeSeparator), ns, make("span", "", settings.timeSeparator), ss);
    var foot = make("div", "pickfoot");
    var ok = make("button", "ok", "OK");
    var cancel = make("button", "cancel", "Cancel");
    ok.type = cancel.type = "button";
    foot.append(ok, cancel);
    el.append(row, foot);
    ok.addEventListener("click", function () {
      var text = formatTime(+hs.value, +ns.value, +ss.value, settings.longTimeFormat);
      closeAll();
      input.focus();
      if (input.value === text) return;
      input.value = text;
      fireChange(input);
    });
    cancel.addEventListener("click", closeAll);
    showPopup(el, input);
  }

  // --- page controls ---

  function pagecontrol_tabclick(name, index) {
    var pc = document.getElementById(name);
    if (!pc || pc.hasAttribute("disabled")) return;
    var tabs = pc.querySelector(":scope > .tabsheets").children;
    var sheets = pc.querySelector(":scope > .tabsarea").children;
    for (var i = 0; i < tabs.length; i++) {
      tabs[i].classList.toggle("sel", i === index);
      // A sheet the role may not see is an empty placeholder: it stays hidden.
      if (sheets[i] && sheets[i].id) sheets[i].style.display = i === index ? "" : "none";
    }
    pc.dataset.tabindex = String(index);
  }

  // --- picture and file menus ---

  function showMenu(control, id, entries) {
    if (!entries.length) return;
    var el = make("div", "ctlmenu");
    entries.forEach(function (e) {
      var b = make("button", "", e.text);
      b.type = "button";
      b.dataset.action = e.action;
      b.addEventListener("click", function () {
        closeAll();
        control.dispatchEvent(new CustomEvent("controlcommand", {
          bubbles: true, detail: { action: e.action, id: id },
        }));
      });
      el.appendChild(b);
    });
    showPopup(el, control);
  }

  function showImageMenu(id) {
    var img = document.getElementById("f" + id);
    if (!img || img.hasAttribute("disabled")) return;
    var readOnly = img.hasAttribute("data-readonly");
    var entries = [{ action: "view", text: "View" }];
    if (!readOnly && !img.hasAttribute("data-noupload")) entries.push({ action: "upload", text: "Upload" });
    if (!readOnly) entries.push({ action: "clear", text: "Clear" });
    showMenu(img, id, entries);
  }

  function showFileMenu(id) {
    var input = document.getElementById("f" + id);
    if (!input || input.disabled) return;
    var readOnly = input.hasAttribute("file-readonly");
    var entries = [];
    if (!readOnly) entries.push({ action: "upload", text: "Upload" });
    if (input.value) entries.push({ action: "download", text: "Download" });
    if (!readOnly && input.value) entries.push({ action: "clear", text: "Clear" });
    showMenu(input, id, entries);
  }

  // --- closing what is open ---

  document.addEventListener("mousedown", function (ev) {
    var t = ev.target;
    if (openList) {
      var tr = t.closest ? t.closest(".listcbx tr") : null;
      if (tr && openList.list.contains(tr)) {
        ev.preventDefault();
        chooseRow(tr);
        return;
      }
      if (t !== openList.input && t !== openList.input.nextElementSibling && !openList.list.contains(t))
        closeList();
    }
    if (openPopup && !openPopup.contains(t)) {
      openPopup.remove();
      openPopup = null;
    }
  }, true);

  document.addEventListener("keydown", function (ev) {
    if (ev.key === "Escape" && openPopup) {
      openPopup.remove();
      openPopup = null;
    }
  });

  window.showFixedList = showFixedList;
  window.fixedCbxKeyDown = fixedCbxKeyDown;
  window.showCalendar = showCalendar;
  window.showTime = showTime;
  window.pagecontrol_tabclick = pagecontrol_tabclick;
  window.showImageMenu = showImageMenu;
  window.showFileMenu = showFileMenu;
})();
