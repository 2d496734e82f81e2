// The controls of a record page (and the pickers of the filter and report
// pages) in the browser: the fixed item lists of combo boxes, the lists
// loaded from other forms while the user types (getlist), the date and time
// pickers, the tab switching of page controls (reported with setpage), and
// the picture and file menus with their commands (upload, clear, download,
// view). The markup's inline handlers call these by name. A menu entry is
// also handed on as the event "controlcommand" on its control, with detail
// {action, id}.
"use strict";

(function () {
  var settings = typeof formatSettings !== "undefined" ? formatSettings
    : { shortDateFormat: "dd.mm.yyyy", dateSeparator: ".", longTimeFormat: "hh:nn:ss", timeSeparator: ":" };

  // A text of the page's language (page.js), else the English one.
  function say(key, english) {
    return window.kxText ? window.kxText(key, english) : english;
  }

  // --- what is open (one list, menu or picker at a time) ---
  var openList = null;   // {input, list}
  var openPopup = null;  // a menu or picker element

  function fireChange(input) {
    input.dispatchEvent(new Event("change", { bubbles: true }));
  }

  function closeAll() {
    closeList();
    closePopup();
  }

  // The element that opened the popup shown (its aria-expanded follows).
  var popupOpener = null;

  function closePopup() {
    if (!openPopup) return;
    openPopup.remove();
    openPopup = null;
    if (popupOpener) popupOpener.setAttribute("aria-expanded", "false");
    popupOpener = null;
  }

  // Where lists, menus and pickers go: into the page's work (its main
  // landmark), over which they stand.
  function popupHome() {
    return document.getElementById("content") || document.body;
  }

  // The element whose handler runs now: the inline handlers pass nothing.
  function handlerElement() {
    var ev = window.event;
    return ev ? ev.currentTarget || ev.target : null;
  }

  // --- the lists of combo and lookup boxes ---
  //
  // A box is a combobox for a screen reader: aria-expanded says whether its
  // list shows, aria-controls names the list (a listbox of options), and
  // aria-activedescendant on the element with the focus names the option
  // chosen by the arrow keys. The empty choice of a list reads "(none)".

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

  var listCount = 0;

  // The rows of Table as a listbox named like Input: an option per row
  // with cells, the header out of the way, the empty choice named.
  function markList(table, input) {
    if (!table.id) table.id = (input.id || "list") + "-list" + (++listCount);
    table.setAttribute("role", "listbox");
    var by = input.getAttribute("aria-labelledby");
    if (by) table.setAttribute("aria-labelledby", by);
    else if (input.getAttribute("aria-label")) table.setAttribute("aria-label", input.getAttribute("aria-label"));
    Array.prototype.forEach.call(table.querySelectorAll("thead, tbody, tfoot"), function (g) {
      g.setAttribute("role", "none");
    });
    rowsOf(table).forEach(function (tr, i) {
      if (!tr.querySelector("td")) {
        tr.setAttribute("aria-hidden", "true");
        return;
      }
      tr.setAttribute("role", "option");
      if (!tr.id) tr.id = table.id + "-" + i;
      tr.setAttribute("aria-selected", tr.classList.contains("sel") ? "true" : "false");
      var td = tr.querySelector("td");
      if (td.hasAttribute("empty") && !td.textContent.trim()) td.textContent = say("none", "(none)");
    });
    return table;
  }

  // The element that has the focus while a list is open: a lookup's
  // search box, else the box itself.
  function listFocus(state) {
    return state.search || state.input;
  }

  function selectRow(list, tr) {
    rowsOf(list).forEach(function (r) {
      r.classList.toggle("sel", r === tr);
      if (r.getAttribute("role") === "option") r.setAttribute("aria-selected", r === tr ? "true" : "false");
    });
    if (tr) tr.scrollIntoView({ block: "nearest" });
    if (openList && openList.list.contains(list)) {
      var f = listFocus(openList);
      if (tr && tr.id) f.setAttribute("aria-activedescendant", tr.id);
      else f.removeAttribute("aria-activedescendant");
    }
  }

  // The box's combobox state: open with the list that shows, or closed.
  function markExpanded(input, table) {
    if (table) {
      input.setAttribute("aria-expanded", "true");
      input.setAttribute("aria-controls", table.id);
    } else {
      input.setAttribute("aria-expanded", "false");
      input.removeAttribute("aria-activedescendant");
    }
  }

  function listTable(list) {
    return list.tagName === "TABLE" ? list : list.querySelector("table");
  }

  function openFixedList(input) {
    var list = document.getElementById(input.id + "l");
    if (!list || input.disabled) return;
    closeAll();
    list.style.visibility = "visible";
    var table = markList(listTable(list), input);
    openList = { input: input, list: list, table: table };
    markExpanded(input, table);
    var current = rowsOf(list).filter(function (r) { return r.querySelector("td") && itemText(r) === input.value; })[0];
    selectRow(list, current || null);
  }

  function closeList() {
    if (!openList) return;
    var state = openList;
    openList = null;
    clearTimeout(state.timer);
    if (state.remote) state.list.remove();
    else state.list.style.visibility = "hidden";
    markExpanded(state.input, null);
  }

  function chooseRow(tr) {
    if (openList.remote) {
      chooseRemoteRow(tr);
      return;
    }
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
      var rows = choiceRows(openList.list);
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

  // --- lists loaded from another form (getlist) ---
  //
  // A lookup box (class lcbx, or the filter page's read-only cbx after a
  // hidden input) keeps the chosen record's id in the hidden input before it
  // and shows the record's text; its list has a search box, whose words the
  // server matches and marks. A combo box with a source takes the chosen
  // text; what is typed into it is the search. Rows come 100 at a time; the
  // "More" row fetches the next ones. While a search is typed, the empty
  // choice stands after the matches, and Down goes to the first match, also
  // when it is pressed before the list has come.

  var searchDelay = 250; // ms after the last key before the list is asked again
  var listSeq = 0;       // the latest request: older answers are dropped

  // The component the list belongs to: "f<id>" on a record page, the
  // condition's field on a filter or report page.
  function listId(input) {
    var m = /^f(\d+)$/.exec(input.id || "");
    if (m) return m[1];
    var item = input.closest(".filter-item");
    return item ? item.getAttribute("data-id") : "";
  }

  function keyInput(input) {
    var k = input.previousElementSibling;
    return k && k.tagName === "INPUT" && k.type === "hidden" ? k : null;
  }

  // A lookup's text cannot be typed; a combo box's can.
  function isLookup(input) {
    return input.classList.contains("lcbx") || (input.readOnly && keyInput(input) !== null);
  }

  function commandUrl(word) {
    var q = location.search || "?";
    return q + (q.length > 1 ? "&" : "") + word;
  }

  function dataRows(list) {
    return rowsOf(list).filter(function (tr) {
      return tr.querySelector("td") && !tr.querySelector("input[type=button]") &&
        tr.getAttribute("key") !== "";
    });
  }

  // The rows the keyboard moves over: the choices and the "More" row.
  function choiceRows(list) {
    return rowsOf(list).filter(function (tr) {
      return tr.querySelector("td") && tr.style.display !== "none";
    });
  }

  function placeList(list, input) {
    var r = input.getBoundingClientRect();
    var width = r.width + (isLookup(input) ? Number(input.getAttribute("extra-width") || 0) : 0);
    // A combo box's list spans its button too.
    if (!isLookup(input) && input.nextElementSibling) width += input.nextElementSibling.getBoundingClientRect().width;
    // Never wider than the window.
    width = Math.min(width, window.innerWidth - 8);
    list.style.left = Math.max(0, Math.min(r.left, window.innerWidth - width - 4)) + "px";
    list.style.width = width + "px";
    var top = r.bottom;
    var room = window.innerHeight - top;
    if (room < 160 && r.top > room) {
      list.style.top = "";
      list.style.bottom = (window.innerHeight - r.top) + "px";
    } else {
      list.style.top = top + "px";
      list.style.bottom = "";
    }
  }

  // The search words of the list shown: a lookup's search box, a combo
  // box's text once typed into.
  function searchText(state) {
    return state.search ? state.search.value : (state.typed ? state.input.value : "");
  }

  // Asks for the rows after Skip with the current search; Skip 0 replaces
  // the list, a later page replaces the "More" row.
  function fetchRows(state, skip) {
    var seq = ++listSeq;
    state.seq = seq;
    state.loading = true;
    var words = searchText(state);
    var body = new URLSearchParams();
    body.set("skip", String(skip));
    body.set("id", listId(state.input));
    body.set("frags", words);
    return postCommand(commandUrl("getlist"), body).then(function (r) {
      if (openList !== state || state.seq !== seq) return;
      var table = state.table;
      var pick = null;
      if (skip === 0) {
        table.innerHTML = r.text;
        var empty = rowsOf(table).filter(function (tr) { return tr.getAttribute("key") === ""; })[0];
        if (empty && words.trim()) {
          // The matches first; the empty choice after them, before "More".
          var more = table.querySelector("input[type=button]");
          var at = more ? more.closest("tr") : null;
          empty.parentNode.insertBefore(empty, at);
        }
        var key = keyInput(state.input);
        if (key && isLookup(state.input) && !words.trim())
          pick = choiceRows(table).filter(function (tr) { return tr.getAttribute("key") === key.value; })[0] || null;
      } else {
        var moreBn = table.querySelector("input[type=button]");
        if (moreBn) moreBn.closest("tr").remove();
        var before = choiceRows(table).length;
        var tbody = table.tBodies.length ? table.tBodies[table.tBodies.length - 1] : table;
        tbody.insertAdjacentHTML("beforeend", r.text);
        pick = choiceRows(table)[before] || null;
      }
      markList(table, state.input);
      selectRow(table, pick);
      state.shown = dataRows(table).length;
      // Rows for words typed since are shown, but the keys wait for the
      // rows of the search as it reads now.
      if (searchText(state) !== words) return;
      state.loading = false;
      // The keys pressed while the list was on its way.
      var queued = state.queued.splice(0);
      queued.forEach(function (k) { if (openList === state) moveKey(state, k); });
    }).catch(function () {
      if (state.seq === seq) {
        state.loading = false;
        state.queued = [];
      }
    });
  }

  function scheduleFetch(state) {
    clearTimeout(state.timer);
    state.loading = true;
    state.timer = setTimeout(function () { fetchRows(state, 0); }, searchDelay);
  }

  function accessOf(input) {
    return Number(input.getAttribute("data-access") || 0);
  }

  // The lookup's own commands: a new record of the source form (adding
  // right) and the chosen record (viewing right), by data-access.
  function lookupAdd(input) {
    if (accessOf(input) < 3 || typeof window.objectAdd !== "function") return;
    closeList();
    window.objectAdd(listId(input));
  }

  function lookupEdit(input) {
    var key = keyInput(input);
    if (accessOf(input) < 1 || !key || !key.value || typeof window.objectEdit !== "function") return;
    closeList();
    window.objectEdit(listId(input), key.value);
  }

  function lookupBar(state) {
    var input = state.input;
    var access = accessOf(input);
    if (!access) return null;
    var bar = make("div", "listbar");
    var key = keyInput(input);
    if (access >= 3 && typeof window.objectAdd === "function") {
      var add = make("button", "listadd", say("add", "Add"));
      add.type = "button";
      add.title = say("newRecordHint", "A new record (Insert)");
      add.addEventListener("click", function () { lookupAdd(input); });
      bar.appendChild(add);
    }
    if (key && key.value && typeof window.objectEdit === "function") {
      var edit = make("button", "listedit", say("open", "Open"));
      edit.type = "button";
      edit.title = say("openHint", "The chosen record (F2)");
      edit.addEventListener("click", function () { lookupEdit(input); });
      bar.appendChild(edit);
    }
    return bar.children.length ? bar : null;
  }

  // Opens the list of Input; Typed: the list follows what is typed into a
  // combo box; First: a character typed into a lookup box starts its search.
  function openRemoteList(input, typed, first) {
    if (input.disabled) return null;
    closeAll();
    var list = make("div", "listcbx remotelist");
    var state = { input: input, list: list, remote: true, typed: !!typed, shown: 0, search: null,
      queued: [], loading: false };
    var box = make("div", "listrows");
    var table = make("table", "list");
    box.appendChild(table);
    markList(table, input);
    if (isLookup(input)) {
      var search = make("input", "listsearch");
      search.type = "text";
      search.value = first || "";
      // The search is named as the box it searches for.
      var by = input.getAttribute("aria-labelledby");
      if (by) search.setAttribute("aria-labelledby", by);
      else if (input.getAttribute("aria-label")) search.setAttribute("aria-label", input.getAttribute("aria-label"));
      search.setAttribute("role", "combobox");
      search.setAttribute("aria-autocomplete", "list");
      search.setAttribute("aria-expanded", "true");
      search.setAttribute("aria-controls", table.id);
      search.addEventListener("input", function () { scheduleFetch(state); });
      search.addEventListener("keydown", function (ev) { listKey(ev, state); });
      list.appendChild(search);
      state.search = search;
    }
    list.appendChild(box);
    state.table = table;
    var bar = lookupBar(state);
    if (bar) list.appendChild(bar);
    popupHome().appendChild(list);
    placeList(list, input);
    openList = state;
    markExpanded(input, table);
    if (state.search) {
      state.search.focus();
      state.search.setSelectionRange(state.search.value.length, state.search.value.length);
    }
    fetchRows(state, 0);
    return state;
  }

  function chooseRemoteRow(tr) {
    var state = openList;
    if (tr.querySelector("input[type=button]")) {
      fetchRows(state, state.shown);
      return;
    }
    if (!tr.querySelector("td")) return;
    var input = state.input;
    var text = itemText(tr);
    var key = keyInput(input);
    closeList();
    input.focus();
    if (key && isLookup(input)) {
      var id = tr.getAttribute("key") || "";
      if (key.value === id) return;
      key.value = id;
      input.value = text;
      fireChange(key);
      return;
    }
    if (input.value === text) return;
    input.value = text;
    fireChange(input);
  }

  // Down, Up and Enter in an open list: move, or choose (fetch more on the
  // "More" row).
  function moveKey(state, key) {
    var rows = choiceRows(state.table);
    var at = rows.findIndex(function (r) { return r.classList.contains("sel"); });
    if (key === "ArrowDown" || key === "ArrowUp") {
      at = key === "ArrowDown" ? Math.min(rows.length - 1, at + 1) : Math.max(0, at - 1);
      selectRow(state.table, rows[at] || null);
    } else if (key === "Enter") {
      if (at >= 0) chooseRemoteRow(rows[at]);
      else closeList();
    }
  }

  // The keys of an open list: arrows move, Enter chooses (or fetches more
  // on the "More" row), Escape closes; while the rows are on their way the
  // arrows and Enter wait for them.
  function listKey(ev, state) {
    if (openList !== state) return false;
    if (ev.key === "ArrowDown" || ev.key === "ArrowUp" || ev.key === "Enter") {
      ev.preventDefault();
      if (state.loading) state.queued.push(ev.key);
      else moveKey(state, ev.key);
      return true;
    }
    if (ev.key === "Escape") {
      ev.preventDefault();
      var input = state.input;
      closeList();
      input.focus();
      return true;
    }
    if (ev.key === "Insert" && isLookup(state.input)) {
      ev.preventDefault();
      lookupAdd(state.input);
      return true;
    }
    if (ev.key === "F2" && isLookup(state.input)) {
      ev.preventDefault();
      lookupEdit(state.input);
      return true;
    }
    return false;
  }

  function showList() {
    var input = inputOf(handlerElement());
    if (!input) return;
    if (openList && openList.input === input) {
      closeList();
      return;
    }
    openRemoteList(input, false, "");
  }

  function cbxKeyDown() {
    var ev = window.event;
    var input = inputOf(handlerElement());
    if (!ev || !input) return;
    var isOpen = openList && openList.input === input;
    if (isOpen && listKey(ev, openList)) return;
    if (ev.key === "ArrowDown" && !isOpen) {
      ev.preventDefault();
      openRemoteList(input, false, "");
      return;
    }
    // What is typed is the search: the list follows the text once the key
    // has changed it.
    if (ev.key.length === 1 || ev.key === "Backspace" || ev.key === "Delete") {
      var state = isOpen ? openList : null;
      if (state) state.loading = true;
      setTimeout(function () {
        if (!state || openList !== state) state = openRemoteList(input, true, "");
        else {
          state.typed = true;
          scheduleFetch(state);
        }
      }, 0);
    }
  }

  function lcbxKeyDown() {
    var ev = window.event;
    var input = inputOf(handlerElement());
    if (!ev || !input) return;
    if (openList && openList.input === input && listKey(ev, openList)) return;
    if (ev.key === "ArrowDown" || ev.key === "Enter" || ev.key === " ") {
      ev.preventDefault();
      openRemoteList(input, false, "");
    } else if (ev.key === "Insert") {
      ev.preventDefault();
      lookupAdd(input);
    } else if (ev.key === "F2") {
      ev.preventDefault();
      lookupEdit(input);
    } else if (ev.key.length === 1 && !ev.ctrlKey && !ev.altKey && !ev.metaKey) {
      ev.preventDefault();
      openRemoteList(input, false, ev.key);
    }
  }

  // --- popups: menus and pickers, placed below their control ---

  // Where the focus goes back to when a popup closes with Escape.
  var popupReturn = null;

  function showPopup(el, anchor, focusIn) {
    closeAll();
    popupReturn = document.activeElement && document.activeElement !== document.body
      ? document.activeElement : anchor;
    el.style.visibility = "hidden";
    popupHome().appendChild(el);
    var r = anchor.getBoundingClientRect();
    var left = Math.min(r.left, window.innerWidth - el.offsetWidth - 4);
    var top = r.bottom + 2;
    if (top + el.offsetHeight > window.innerHeight) top = Math.max(0, r.top - el.offsetHeight - 2);
    el.style.left = Math.max(0, left) + "px";
    el.style.top = top + "px";
    el.style.visibility = "";
    openPopup = el;
    // A keyboard user lands in what opened: the chosen day, the first entry.
    var first = focusIn ? el.querySelector(focusIn) : null;
    if (first) first.focus();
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

  var monthNames = say("months", "January February March April May June July August " +
    "September October November December").split(" ");
  var dayNames = say("days", "Mon Tue Wed Thu Fri Sat Sun").split(" ");
  var calendarCount = 0;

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
    prev.setAttribute("aria-label", say("previousMonth", "Previous month"));
    next.setAttribute("aria-label", say("nextMonth", "Next month"));
    title.setAttribute("aria-live", "polite");
    title.id = "calendar-title-" + (++calendarCount);
    head.append(prev, title, next);
    // A grid of the month: a header row of the day names, one column header
    // each, and a row per week; the chosen day is the selected cell.
    var table = make("table");
    table.setAttribute("role", "grid");
    table.setAttribute("aria-labelledby", title.id);
    el.append(head, table);

    function draw() {
      title.textContent = monthNames[shown.getMonth()] + " " + shown.getFullYear();
      table.textContent = "";
      var thead = make("thead");
      var hr = make("tr");
      dayNames.forEach(function (n) {
        var th = make("th", "", n);
        th.scope = "col";
        hr.appendChild(th);
        // Apart in the text too, not only in the layout: a reader of the
        // text (a braille line, a copy) gets "Mon Tue", not "MonTue".
        hr.appendChild(document.createTextNode(" "));
      });
      thead.appendChild(hr);
      var tbody = make("tbody");
      table.append(thead, tbody);
      var first = (shown.getDay() + 6) % 7; // Monday first
      var days = new Date(shown.getFullYear(), shown.getMonth() + 1, 0).getDate();
      var today = new Date();
      var tr = null;
      for (var cell = 0; cell < first + days; cell++) {
        if (cell % 7 === 0) { tr = make("tr"); tbody.appendChild(tr); }
        var day = cell - first + 1;
        if (day < 1) { tr.appendChild(make("td")); continue; }
        var td = make("td", "day", String(day));
        td.tabIndex = -1;
        var date = new Date(shown.getFullYear(), shown.getMonth(), day);
        var isChosen = !!chosen && date.getTime() === chosen.getTime();
        if (isChosen) td.classList.add("sel");
        td.setAttribute("aria-selected", isChosen ? "true" : "false");
        if (date.toDateString() === today.toDateString()) {
          td.classList.add("today");
          td.setAttribute("aria-current", "date");
        }
        td.dataset.day = String(day);
        tr.appendChild(td);
      }
      // One stop for the days: the chosen one, else today, else the first;
      // the arrow keys move from there.
      var stop = tbody.querySelector("td.day.sel") || tbody.querySelector("td.day.today") ||
        tbody.querySelector("td.day");
      if (stop) stop.tabIndex = 0;
    }

    prev.addEventListener("click", function () { shown.setMonth(shown.getMonth() - 1); draw(); });
    next.addEventListener("click", function () { shown.setMonth(shown.getMonth() + 1); draw(); });
    // The arrow keys walk the days (a week up and down); Enter chooses one
    // (page.js turns it into a click).
    table.addEventListener("keydown", function (ev) {
      var td = ev.target.closest && ev.target.closest("td.day");
      var step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 }[ev.key];
      if (!td || !step) return;
      ev.preventDefault();
      var days = Array.prototype.slice.call(table.querySelectorAll("td.day"));
      var to = days[days.indexOf(td) + step];
      if (!to) return;
      td.tabIndex = -1;
      to.tabIndex = 0;
      to.focus();
    });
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
    showPopup(el, input, "td.day[tabindex='0']");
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
    hs.setAttribute("aria-label", say("hours", "Hours"));
    ns.setAttribute("aria-label", say("minutes", "Minutes"));
    ss.setAttribute("aria-label", say("seconds", "Seconds"));
    row.append(hs, make("span", "", settings.timeSeparator), ns, make("span", "", settings.timeSeparator), ss);
    var foot = make("div", "pickfoot");
    var ok = make("button", "ok", say("ok", "OK"));
    var cancel = make("button", "cancel", say("cancel", "Cancel"));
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
    showPopup(el, input, "select");
  }

  // --- page controls ---

  // Shows sheet Index of page control Name; false when there is nothing
  // to switch.
  function showSheet(name, index) {
    var pc = document.getElementById(name);
    if (!pc || !pc.classList.contains("pages")) return false;
    var tabs = pc.querySelector(":scope > .tabsheets").children;
    var sheets = pc.querySelector(":scope > .tabsarea").children;
    for (var i = 0; i < tabs.length; i++) {
      tabs[i].classList.toggle("sel", i === index);
      if (tabs[i].getAttribute("role") === "tab") {
        tabs[i].setAttribute("aria-selected", i === index ? "true" : "false");
        tabs[i].tabIndex = i === index ? 0 : -1;
      }
      // A sheet the role may not see is an empty placeholder: it stays hidden.
      if (sheets[i] && sheets[i].id) sheets[i].style.display = i === index ? "" : "none";
    }
    pc.dataset.tabindex = String(index);
    fitLabels(pc);
    fitPivots();
    return true;
  }

  // A tab the user clicked: switched here, then told to the server (a
  // record page's record set keeps it, so the page shows it again).
  function pagecontrol_tabclick(name, index) {
    var pc = document.getElementById(name);
    if (!pc || pc.hasAttribute("disabled")) return;
    if (pc.dataset.tabindex === String(index)) return;
    showSheet(name, index);
    var ds = document.getElementById("datastate");
    if (!ds || !/[?&]rec=/.test(location.search) || typeof postCommand !== "function") return;
    var body = new URLSearchParams();
    body.set("index", String(index));
    body.set("fresh", ds.dataset.fresh || "");
    body.set("pgid", name);
    return postCommand(commandUrl("setpage"), body).catch(function () {});
  }

  // The keys of a tab strip: Enter and Space choose the focused tab, the
  // arrow keys (Home, End) move to the next shown tab and choose it.
  document.addEventListener("keydown", function (ev) {
    var tab = ev.target;
    if (!tab || !tab.getAttribute || tab.getAttribute("role") !== "tab") return;
    if (ev.ctrlKey || ev.altKey || ev.metaKey) return;
    var pc = tab.closest(".pages");
    var strip = tab.parentNode;
    if (!pc || !strip) return;
    var tabs = Array.prototype.slice.call(strip.children);
    var shown = tabs.filter(function (t) {
      return t.getAttribute("role") === "tab" && t.style.display !== "none";
    });
    var at = shown.indexOf(tab);
    var to = null;
    switch (ev.key) {
      case "Enter": case " ": to = tab; break;
      case "ArrowRight": case "ArrowDown": to = shown[(at + 1) % shown.length]; break;
      case "ArrowLeft": case "ArrowUp": to = shown[(at - 1 + shown.length) % shown.length]; break;
      case "Home": to = shown[0]; break;
      case "End": to = shown[shown.length - 1]; break;
      default: return;
    }
    ev.preventDefault();
    if (!to) return;
    to.focus();
    pagecontrol_tabclick(pc.id, tabs.indexOf(to));
  });

  // --- labels ---

  // A label has no size of its own and never wraps. Where its caption is
  // longer than the room before the next control on its line (or the edge
  // of its container), a label of the design's own text is cut there with
  // an ellipsis, the whole caption in its tooltip, instead of running under
  // that control; a label whose text is computed (it has a fieldname) wraps
  // within that room instead, as nothing of a value may be hidden. Labels
  // that are hidden (another sheet) are fitted when they show. A record in
  // one column (below) lets its labels wrap.
  function isLabel(el) {
    return el.tagName === "SPAN" && el.id && !el.classList.contains("checkbox") &&
      el.style.position === "absolute";
  }

  function fitLabel(label) {
    label.style.maxWidth = "";
    label.style.overflow = "";
    label.style.textOverflow = "";
    label.style.whiteSpace = "";
    label.style.lineHeight = "";
    label.removeAttribute("title");
    if (label.closest(".record.flow")) return;
    var box = label.offsetParent;
    if (!box) return;
    var left = label.offsetLeft, top = label.offsetTop, bottom = top + label.offsetHeight;
    var room = box.clientWidth - left;
    var siblings = label.parentNode.children;
    for (var i = 0; i < siblings.length; i++) {
      var el = siblings[i];
      if (el === label || el.offsetParent !== box || el.tagName === "INPUT" && el.type === "hidden") continue;
      var l = el.offsetLeft, t = el.offsetTop;
      if (l <= left || t >= bottom || t + el.offsetHeight <= top) continue;
      room = Math.min(room, l - left - 4);
    }
    if (label.scrollWidth <= room) return;
    label.style.maxWidth = Math.max(room, 0) + "px";
    if (label.hasAttribute("fieldname")) {
      // Its lines close together: the design left one line's room.
      label.style.whiteSpace = "normal";
      label.style.lineHeight = "1.15";
      return;
    }
    label.style.overflow = "hidden";
    label.style.textOverflow = "ellipsis";
    label.title = label.textContent;
  }

  function fitLabels(root) {
    var spans = (root || document).querySelectorAll(".record span[id]");
    for (var i = 0; i < spans.length; i++) if (isLabel(spans[i])) fitLabel(spans[i]);
  }

  // --- a record narrower than its design: one column ---
  //
  // When the window leaves the record less room than its design is wide (a
  // phone), the controls of each container (the form, a group box, a tab
  // sheet) flow in one column in their tab order, each in a row of its own
  // with its label above it and its buttons beside it; the labels that name
  // no field, and the pictures, stand after the control before them in the
  // design's reading order (top to bottom, left to right); shapes and the
  // boxes of controls the role may not see are left out. Grids, pictures
  // and page controls take the window's width, a grid scrolling its rows
  // itself (controls.css, .record.flow). A wider window brings the design
  // back.

  var flowSaved = null; // [{container, children}] while the record flows

  function designFrame() {
    return document.querySelector(".record > div");
  }

  function needsFlow(frame) {
    return parseFloat(frame.style.width) > frame.parentElement.clientWidth + 0.5;
  }

  function designPos(el) {
    return { top: parseFloat(el.style.top) || 0, left: parseFloat(el.style.left) || 0 };
  }

  // Before in reading order: a row further up (more than a few pixels), or
  // the same row further left.
  function readsBefore(a, b) {
    if (Math.abs(a.top - b.top) > 6) return a.top < b.top;
    return a.left < b.left;
  }

  function isBackdrop(el) {
    if (isLabel(el)) return true;
    if (el.tagName === "IMG" && !el.classList.contains("dbimg")) return true;
    return el.classList.contains("dummy");
  }

  // What stands beside the control before it (its buttons, its list) or
  // before the control after it (a lookup's key, a grid's command bar).
  function attachesBefore(el) {
    return el.tagName === "BUTTON" && (el.classList.contains("editbn") || el.classList.contains("cbxbn")) ||
      el.classList.contains("listcbx") || (el.tagName === "SPAN" && !el.id && !el.childNodes.length);
  }

  function attachesAfter(el) {
    return (el.tagName === "INPUT" && el.type === "hidden") || el.classList.contains("gridcmd");
  }

  function flowRow(kind) {
    var row = document.createElement("div");
    row.className = "flowrow" + (kind ? " " + kind : "");
    return row;
  }

  function flowContainer(container) {
    var children = Array.prototype.slice.call(container.children);
    var keep = [], units = [], backdrops = [], hidden = [], pending = [];
    children.forEach(function (el) {
      if (el.id === "datastate") keep.push(el);
      else if (isBackdrop(el)) backdrops.push(el);
      else if (attachesAfter(el)) pending.push(el);
      else if (attachesBefore(el) && units.length) units[units.length - 1].parts.push(el);
      else {
        units.push({ main: el, parts: pending.concat([el]), pos: designPos(el), free: [] });
        pending = [];
      }
    });
    units.forEach(function (u) { u.parts = u.parts.concat(pending.splice(0)); });
    var head = [];
    backdrops.forEach(function (el) {
      if (el.tagName === "IMG" && !el.classList.length && !el.hasAttribute("class")) {
        hidden.push(el); // a shape: a drawing of the design's layout
        return;
      }
      if (el.classList.contains("dummy")) {
        hidden.push(el);
        return;
      }
      // The label of a field stands above it.
      var named = el.id && units.filter(function (u) {
        var by = u.main.getAttribute("aria-labelledby") ||
          (u.main.querySelector && u.main.querySelector("[aria-labelledby]") ?
            u.main.querySelector("[aria-labelledby]").getAttribute("aria-labelledby") : "");
        return by && by.split(/\s+/).indexOf(el.id) >= 0;
      })[0];
      if (named && !named.label) {
        named.label = el;
        return;
      }
      var pos = designPos(el);
      var after = null;
      units.forEach(function (u) {
        if (readsBefore(u.pos, pos) && (!after || readsBefore(after.pos, u.pos))) after = u;
      });
      (after ? after.free : head).push({ el: el, pos: pos });
    });
    var byReading = function (a, b) { return readsBefore(a.pos, b.pos) ? -1 : readsBefore(b.pos, a.pos) ? 1 : 0; };
    var out = keep.slice();
    var addFree = function (list) {
      list.sort(byReading).forEach(function (f) {
        var row = flowRow("free");
        row.appendChild(f.el);
        out.push(row);
      });
    };
    addFree(head);
    units.forEach(function (u) {
      var row = flowRow(u.label ? "labelled" : "");
      if (u.label) row.appendChild(u.label);
      u.parts.forEach(function (p) { row.appendChild(p); });
      out.push(row);
      addFree(u.free);
    });
    hidden.forEach(function (el) { out.push(el); });
    container.replaceChildren.apply(container, out);
    return { container: container, children: children };
  }

  function setFlow(on) {
    var frame = designFrame();
    if (!frame || on === (flowSaved !== null)) return;
    var record = frame.parentElement;
    if (on) {
      // The inner containers first: their rows are made before the outer
      // container moves them.
      var containers = Array.prototype.slice.call(frame.querySelectorAll(".grouparea, .tabsheet")).reverse();
      containers.push(frame);
      flowSaved = containers.map(flowContainer);
      record.classList.add("flow");
    } else {
      record.classList.remove("flow");
      flowSaved.slice().reverse().forEach(function (s) {
        s.container.replaceChildren.apply(s.container, s.children);
      });
      flowSaved = null;
    }
    closeAll();
    fitLabels();
    fitPivots();
  }

  function fitRecord() {
    var frame = designFrame();
    if (frame) setFlow(needsFlow(frame));
  }

  var fitTimer = null;
  window.addEventListener("resize", function () {
    clearTimeout(fitTimer);
    fitTimer = setTimeout(fitRecord, 100);
  });

  // --- picture and file menus ---

  // A picture's or file's menu: the arrow keys move between its entries
  // (page.js), Escape closes it and gives the focus back.
  function showMenu(control, id, entries, opener) {
    if (!entries.length) return;
    var el = make("div", "ctlmenu");
    el.setAttribute("role", "menu");
    var name = control.getAttribute("alt") || control.getAttribute("aria-label");
    if (name) el.setAttribute("aria-label", name);
    el.addEventListener("keydown", function (ev) {
      if (window.kxMenu) window.kxMenu.move(el, ev);
    });
    entries.forEach(function (e) {
      var b = make("button", "", e.text);
      b.type = "button";
      b.setAttribute("role", "menuitem");
      b.tabIndex = -1;
      b.dataset.action = e.action;
      b.addEventListener("click", function () {
        // The entry goes with the menu: the focus goes back to what opened
        // it (the picture, the file's button), as Escape gives it back,
        // before the command runs (an upload opens the file chooser from
        // there, and the page update keeps the element).
        var back = popupReturn;
        closeAll();
        if (back && back.isConnected) back.focus();
        control.dispatchEvent(new CustomEvent("controlcommand", {
          bubbles: true, detail: { action: e.action, id: id },
        }));
      });
      el.appendChild(b);
    });
    showPopup(el, control, "button");
    popupOpener = opener || control;
    popupOpener.setAttribute("aria-expanded", "true");
  }

  function showImageMenu(id) {
    var img = document.getElementById("f" + id);
    if (!img || img.hasAttribute("disabled")) return;
    var readOnly = img.hasAttribute("data-readonly");
    var entries = [{ action: "view", text: say("view", "View") }];
    if (!readOnly && !img.hasAttribute("data-noupload")) entries.push({ action: "upload", text: say("upload", "Upload") });
    if (!readOnly) entries.push({ action: "clear", text: say("clear", "Clear") });
    showMenu(img, id, entries, img);
  }

  function showFileMenu(id) {
    var input = document.getElementById("f" + id);
    if (!input || input.disabled) return;
    var readOnly = input.hasAttribute("file-readonly");
    var entries = [];
    if (!readOnly) entries.push({ action: "upload", text: say("upload", "Upload") });
    if (input.value) entries.push({ action: "download", text: say("download", "Download") });
    if (!readOnly && input.value) entries.push({ action: "clear", text: say("clear", "Clear") });
    showMenu(input, id, entries, input.nextElementSibling || input);
  }

  // --- the commands of the picture and file menus ---

  function fresh() {
    var ds = document.getElementById("datastate");
    return ds ? ds.dataset.fresh || "" : "";
  }

  function applyReply(r) {
    if (!r.text || typeof window.applyPageUpdate !== "function") return;
    var u;
    try { u = JSON.parse(r.text); } catch (e) { return; }
    window.applyPageUpdate(u);
  }

  // The file chooser, then the upload with the page's token.
  function uploadTo(word, id, accept) {
    var chooser = document.createElement("input");
    chooser.type = "file";
    if (accept) chooser.accept = accept;
    chooser.style.display = "none";
    chooser.addEventListener("change", function () {
      var file = chooser.files && chooser.files[0];
      chooser.remove();
      if (!file) return;
      var body = new FormData();
      body.append("fresh", fresh());
      body.append("file", file, file.name);
      postCommand(commandUrl(word + "=" + id), body).then(applyReply).catch(function () {});
    });
    document.body.appendChild(chooser);
    chooser.click();
  }

  function clearField(word, id) {
    var body = new URLSearchParams();
    body.set("fresh", fresh());
    return postCommand(commandUrl(word + "=" + id), body).then(applyReply).catch(function () {});
  }

  // The server copies the stored file into the session's cache folder and
  // answers its address; the browser saves it from there.
  function downloadFile(id) {
    var body = new URLSearchParams();
    body.set("fresh", fresh());
    return postCommand(commandUrl("fldl=" + id), body).then(function (r) {
      var reply = {};
      try { reply = JSON.parse(r.text || "{}"); } catch (e) { reply = {}; }
      if (reply.error) {
        if (window.kxAlert) window.kxAlert(String(reply.error));
        return;
      }
      if (!reply.file) return;
      var a = document.createElement("a");
      a.href = reply.file;
      // The whole name is the query's "name" (the file on the server may
      // bear a shortened one).
      var url = new URL(reply.file, location.href);
      a.download = url.searchParams.get("name") || decodeURIComponent(url.pathname.split("/").pop());
      document.body.appendChild(a);
      a.click();
      a.remove();
    }).catch(function () {});
  }

  document.addEventListener("controlcommand", function (ev) {
    var d = ev.detail || {};
    var isImage = ev.target.tagName === "IMG";
    switch (d.action) {
      case "view":
        window.kxOpenWindow(commandUrl("imgvw=" + d.id));
        break;
      case "upload":
        uploadTo(isImage ? "imgup" : "flup", d.id, isImage ? "image/*" : "");
        break;
      case "clear":
        clearField(isImage ? "imgclr" : "flclr", d.id);
        break;
      case "download":
        downloadFile(d.id);
        break;
    }
  });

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
      var button = openList.input.nextElementSibling;
      if (t !== openList.input && !(button && button.contains(t)) && !openList.list.contains(t))
        closeList();
    }
    if (openPopup && !openPopup.contains(t)) closePopup();
  }, true);

  // A loaded list stands over the page: it follows its box when the page scrolls.
  document.addEventListener("scroll", function () {
    if (openList && openList.remote) placeList(openList.list, openList.input);
  }, true);

  document.addEventListener("keydown", function (ev) {
    if (ev.key === "Escape" && openPopup) {
      var back = openPopup.contains(document.activeElement) ? popupReturn : null;
      closePopup();
      if (back && back.isConnected) back.focus();
    } else if (ev.key === "Tab" && openPopup && openPopup.classList.contains("ctlmenu") &&
               openPopup.contains(document.activeElement)) {
      // Tab goes on from what opened the menu.
      var from = popupReturn;
      closePopup();
      if (from && from.isConnected) from.focus();
    }
  });

  // --- pivot tables: the box grows to its table ---
  //
  // A pivot table's rows are as high as the design gives them, unless a
  // caption wraps (another browser's font, a longer text): then the table
  // is taller than its box, and a box of the design's height would hide its
  // last rows, the totals, behind a scrollbar that some browsers show only
  // while it scrolls. The box grows to its table instead; what the design
  // places below it in its container moves down by as much, and so does the
  // container's own bottom (a group box or page control then grows the same
  // way in its own container, up to the form). Fitted again when a page
  // update replaces a table or a sheet shows; a record in one column lets
  // its boxes take their tables' height itself (controls.css).

  var designKeys = { top: "designTop", height: "designHeight" };

  function px(el, prop) {
    return parseFloat(el.style[prop]) || 0;
  }

  // Sets a length of the design's, keeping the design's own value to go
  // back to.
  function setPx(el, prop, value) {
    var key = designKeys[prop];
    if (el.dataset[key] === undefined) el.dataset[key] = el.style[prop];
    el.style[prop] = value + "px";
  }

  function growBy(el, by) {
    var parent = el.parentElement;
    if (!parent) return;
    var bottom = px(el, "top") + px(el, "height");
    setPx(el, "height", px(el, "height") + by);
    Array.prototype.forEach.call(parent.children, function (sib) {
      if (sib === el || sib.style.position !== "absolute" || !sib.style.top) return;
      if (px(sib, "top") >= bottom - 1) setPx(sib, "top", px(sib, "top") + by);
    });
    if (parent === designFrame()) {
      setPx(parent, "height", px(parent, "height") + by);
      return;
    }
    var outer = parent.classList.contains("grouparea") ? parent.closest(".groupbox")
      : parent.classList.contains("tabsheet") ? parent.closest(".pages") : null;
    if (outer) growBy(outer, by);
  }

  function fitPivots() {
    var frame = designFrame();
    if (!frame) return;
    // Back to the design first: a table may have shrunk, a sheet changed.
    frame.querySelectorAll("[data-design-top], [data-design-height]").forEach(function (el) {
      if (el.dataset.designTop !== undefined) el.style.top = el.dataset.designTop;
      if (el.dataset.designHeight !== undefined) el.style.height = el.dataset.designHeight;
      delete el.dataset.designTop;
      delete el.dataset.designHeight;
    });
    if (flowSaved !== null) return;
    frame.querySelectorAll(".pgrid").forEach(function (box) {
      var table = box.querySelector("table");
      // A box that does not show (another sheet) is fitted when it does.
      if (!table || !box.offsetParent) return;
      var need = table.offsetHeight + box.offsetHeight - box.clientHeight;
      var over = Math.ceil(need - box.offsetHeight);
      if (over > 0) growBy(box, over);
    });
  }

  fitRecord();
  fitLabels();
  fitPivots();
  // A font that arrives late changes the tables' height.
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(fitPivots);

  window.fitLabels = fitLabels;
  window.fitPivots = fitPivots;
  window.showList = showList;
  window.cbxKeyDown = cbxKeyDown;
  window.lcbxKeyDown = lcbxKeyDown;
  window.pagecontrol_show = showSheet;
  window.showFixedList = showFixedList;
  window.fixedCbxKeyDown = fixedCbxKeyDown;
  window.showCalendar = showCalendar;
  window.showTime = showTime;
  window.pagecontrol_tabclick = pagecontrol_tabclick;
  window.showImageMenu = showImageMenu;
  window.showFileMenu = showFileMenu;
})();
