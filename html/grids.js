// The form list and the grids of a record page: adding a record from the
// list, the filter menu, the list's row delete icon, sorting by a header,
// fetching the next batch of a sub-form or query grid's rows, and the
// record page's row commands: a row selected, opened, deleted or added, a
// lookup's record added or opened, the record duplicated. The server
// writes every element these functions look at; they only post commands
// (page.js's postCommand) and put the answers in place.
"use strict";

(function () {
  // Opens the record page of a new record of the form.
  function formAdd(id) {
    var body = new URLSearchParams();
    body.set("id", String(id));
    return postCommand("?formadd", body).then(function (r) {
      if (r.text) location.href = r.text;
    }).catch(function () {});
  }

  // The filter menu: a menu of links (page.js's menus: the arrow keys move,
  // Escape closes it).
  function filterClick(bn) {
    var menu = document.getElementById("filters");
    if (!menu) return;
    window.kxMenu.toggle(menu, bn || document.getElementById("fltbn"),
      function () { menu.classList.add("open"); },
      function () { menu.classList.remove("open"); });
  }

  // The record a list row links to: {fm, rec} read off the row's link.
  function rowRecord(tr) {
    var a = tr && tr.querySelector("a[href]");
    if (!a) return null;
    var q = new URLSearchParams(a.getAttribute("href").replace(/^\?/, ""));
    var fm = q.get("fm"), rec = q.get("rec");
    return fm && rec ? { fm: fm, rec: rec } : null;
  }

  // The list's delete icon: asks, posts formdel for the row's record and
  // shows the list again.
  function deleteListRow(img) {
    var r = rowRecord(img.closest("tr"));
    if (!r) return;
    window.kxAsk(window.kxText("askDeleteListRecord", "Delete this record?")).then(function (yes) {
      if (!yes) return;
      return postCommand("?fm=" + r.fm + "&rec=" + r.rec + "&formdel").then(function () {
        location.reload();
      });
    }).catch(function () {});
  }

  // Clicks on a table the server wrote. The form list and the report page
  // call it without arguments (their delete icons); the record page's
  // grids pass the event and whether the grid is a query grid, and their
  // row commands answer those clicks.
  function tableClick(ev, isQuery) {
    var e = ev || window.event;
    if (!e || !e.target) return;
    var img = e.target.closest("img.del");
    if (ev === undefined) {
      if (img && img.closest(".data")) deleteListRow(img);
      return;
    }
    gridRowClick(e, Boolean(isQuery));
  }

  function freshToken() {
    var st = document.getElementById("datastate");
    return st ? st.getAttribute("data-fresh") || "" : "";
  }

  // The record page's own address with the command word added: the
  // commands work on the record (and sub-form row) it addresses.
  function commandUrl(word) {
    var q = location.search || "?";
    return q + (q.length > 1 ? "&" : "") + word;
  }

  function formBody(pairs) {
    var b = new URLSearchParams();
    pairs.forEach(function (p) { b.set(p[0], String(p[1])); });
    return b;
  }

  // A page update (JSON text) applied by the record page's script.
  function applyReply(text) {
    if (!text || typeof window.applyPageUpdate !== "function") return;
    var u;
    try { u = JSON.parse(text); } catch (e) { return; }
    window.applyPageUpdate(u);
  }

  // Commands that answer the address of a record or row page go there; a
  // refused save (224) shows its errors on this page instead.
  function follow(r) {
    if (r.status === 224) {
      applyReply(r.text);
      if (typeof window.focusFirstInvalid === "function") window.focusFirstInvalid();
    } else if (r.text) location.href = r.text;
  }

  // The grid's id from its table's class ("grid3", "qgrid2").
  function gridId(table, isQuery) {
    var m = new RegExp("^" + (isQuery ? "qgrid" : "grid") + "(\\d+)").exec(table.className);
    return m ? m[1] : "";
  }

  // The selection mark moves to tr; its colouring class waits aside.
  function selectRow(tr) {
    var tbody = tr.parentNode;
    var old = tbody.querySelector("tr.sel");
    if (old === tr) return;
    if (old) {
      old.className = old.getAttribute("data-old-class") || "";
      old.removeAttribute("data-old-class");
    }
    if (tr.className) tr.setAttribute("data-old-class", tr.className);
    tr.className = "sel";
  }

  // A click in a sub-form or query grid: the delete icon deletes the row
  // (after the question), the edit icon opens it, anywhere else in a row
  // makes it the grid's current row. Rows are posted by their position. A
  // disabled grid (its box, or a container of it) only shows its rows.
  // The grids whose row deletion is on its way. Their rows are posted by
  // position, which the deletion shifts: until the grid is drawn again a
  // second press of the delete icon (a double click) would delete the row
  // after it, and a click would select or open another row.
  var deleting = {};

  function gridRowClick(e, isQuery) {
    var tr = e.target.closest("tbody tr");
    var table = tr && tr.closest("table");
    if (!tr || !table || tr.classList.contains("gridbns") || table.closest("[disabled]")) return;
    var id = gridId(table, isQuery);
    if (!id) return;
    var kind = isQuery ? "query" : "table";
    var key = kind + id;
    if (deleting[key]) return;
    var row = String(tr.sectionRowIndex + 1);
    var body = formBody([["id", id], ["row", row], ["fresh", freshToken()]]);
    if (e.target.closest("img.del")) {
      deleting[key] = true;
      window.kxAsk(window.kxText("askDeleteRow", "Delete this row?")).then(function (yes) {
        if (!yes) return;
        return postCommand(commandUrl(kind + "del"), body).then(function (r) {
          applyReply(r.text);
        });
      }).catch(function () {}).then(function () { deleting[key] = false; });
    } else if (e.target.closest("img.edit")) {
      postCommand(commandUrl(kind + "edit"), body).then(follow).catch(function () {});
    } else if (!tr.classList.contains("sel")) {
      postCommand(commandUrl(kind + "scroll"), body).then(function (r) {
        selectRow(tr);
        applyReply(r.text);
      }).catch(function () {});
    }
  }

  // A command that leads to a record's page is on its way: a second press
  // (a double click) would add a second row or record, which no page shows.
  var leaving = false;
  // A page shown again from the browser's cache is no longer on its way.
  window.addEventListener("pageshow", function () { leaving = false; });

  // A change still on its way goes first (editform.js): the duplicate saves
  // the record, and the new records and rows start from it.
  function changesSent() {
    return typeof window.changesSent === "function" ? window.changesSent() : Promise.resolve();
  }

  function followCommand(word, pairs) {
    if (leaving) return Promise.resolve();
    leaving = true;
    return changesSent().then(function () {
      return postCommand(commandUrl(word), formBody(pairs));
    }).then(function (r) {
      follow(r);
      // A refused save, or nothing to go to: the page stays.
      if (r.status === 224 || !r.text) leaving = false;
    }).catch(function () { leaving = false; });
  }

  // A new row of the sub-form, opened in its row page.
  function tableAdd(id) {
    return followCommand("tableadd", [["id", id], ["fresh", freshToken()]]);
  }

  // A new record of the query's form, filled so that the query shows it.
  function queryAdd(id) {
    return followCommand("queryadd", [["fresh", freshToken()], ["id", id]]);
  }

  // A lookup box's new record (saving it sets the box to it) and the record
  // the box shows.
  function objectAdd(id) {
    return followCommand("objadd", [["id", id]]);
  }

  function objectEdit(id, rec) {
    return followCommand("objedit", [["id", id], ["rec", rec]]);
  }

  function duplicate(word) {
    return followCommand(word, [["fresh", freshToken()]]);
  }

  // The duplicate button: a record with sub-forms asks whether their rows
  // are copied too.
  function duplicateClick() {
    var bn = document.getElementById("dupbn");
    if (!bn || !bn.hasAttribute("data-haschilds")) return duplicate("dup");
    var t = window.kxText;
    return window.kxShowBox({
      text: t("askDuplicate", "Duplicate the record:"), question: true,
      answers: [
        { key: "dup", caption: t("duplicateRecord", "Record only") },
        { key: "dupall", caption: t("duplicateWithRows", "With its rows") },
        { key: "", caption: t("cancel", "Cancel") },
      ],
    }).then(function (word) {
      if (word) return duplicate(word);
    });
  }

  // A header of the list or of a query grid: the column's current order
  // ("" unsorted, "0" ascending, "1" descending) and, with Ctrl, add it
  // to the columns already sorted by.
  function headerClick() {
    var e = window.event;
    var span = e && e.currentTarget && e.currentTarget.closest ? e.currentTarget : null;
    if (!span) return;
    var body = new URLSearchParams();
    var grid = span.closest("table[class^=qgrid]");
    if (grid) {
      body.set("fresh", freshToken());
      body.set("qid", grid.className.replace(/^qgrid/, "").split(" ")[0]);
      body.set("fid", span.getAttribute("data-fid") || "");
    } else {
      body.set("id", span.getAttribute("data-fid") || "");
    }
    body.set("order", span.getAttribute("data-order") || "");
    body.set("add", e.ctrlKey ? "1" : "0");
    postCommand(location.search + "&sort", body).then(function (r) {
      if (grid) applyReply(r.text);
      else location.reload();
    }).catch(function () {});
  }

  // The grids whose next batch is on its way: a second press of "More" (a
  // double click) would fetch the same rows again and show them twice.
  var fetching = {};

  // The next batch of a grid's rows, put where its footer row was.
  function tableFetch(id, isQuery) {
    var table = document.querySelector("table." + (isQuery ? "qgrid" : "grid") + id);
    var tbody = table && table.tBodies[0];
    var key = (isQuery ? "q" : "t") + id;
    if (!tbody || fetching[key]) return Promise.resolve();
    fetching[key] = true;
    var shown = 0;
    for (var i = 0; i < tbody.rows.length; i++)
      if (!tbody.rows[i].classList.contains("gridbns")) shown++;
    var body = new URLSearchParams();
    body.set("id", String(id));
    body.set("skip", String(shown));
    body.set("fresh", freshToken());
    return postCommand(commandUrl(isQuery ? "queryfetch" : "tablefetch"), body).then(function (r) {
      var footer = tbody.querySelector("tr.gridbns");
      if (footer) footer.remove();
      tbody.insertAdjacentHTML("beforeend", r.text);
    }).catch(function () {}).then(function () { fetching[key] = false; });
  }

  // --- the keyboard in the rows ---
  //
  // A row of a list, report or grid is one stop: its edit (or view) icon.
  // Left and Right reach the row's other icon (delete), Up and Down the
  // same icon of the row above or below.

  function rowIcons(tr) {
    var cell = tr && tr.cells[0];
    if (!cell) return [];
    return Array.prototype.slice.call(cell.querySelectorAll("a[href], img.edit, img.del"));
  }

  document.addEventListener("keydown", function (ev) {
    if (ev.ctrlKey || ev.altKey || ev.metaKey || ev.shiftKey) return;
    var t = ev.target;
    if (!t || !t.closest || !t.closest("td:first-child")) return;
    var tr = t.closest("tbody tr");
    var icons = rowIcons(tr);
    var at = icons.indexOf(t);
    if (at < 0) return;
    var to = null;
    if (ev.key === "ArrowRight") {
      to = icons[at + 1];
    } else if (ev.key === "ArrowLeft") {
      to = icons[at - 1];
    } else if (ev.key === "ArrowDown" || ev.key === "ArrowUp") {
      var kind = t.tagName === "A" ? "a" : t.classList.contains("del") ? "del" : "edit";
      for (var row = tr; row;) {
        row = ev.key === "ArrowDown" ? row.nextElementSibling : row.previousElementSibling;
        if (!row) break;
        var same = rowIcons(row).filter(function (i) {
          return kind === "a" ? i.tagName === "A" : i.classList.contains(kind);
        })[0];
        if (same) {
          to = same;
          break;
        }
      }
    } else {
      return;
    }
    ev.preventDefault();
    if (!to) return;
    to.focus();
  });

  // A saved filter applied, or the filters cleared, answers the filtered
  // list itself: the address bar then shows the list's own address, so
  // that a reload or Back does not apply the command again.
  (function showListAddress() {
    var q = new URLSearchParams(location.search);
    if ((!q.has("fltpr") && !q.has("fltclr")) || !q.get("fm") || !document.getElementById("filters")) return;
    history.replaceState(history.state, "", location.pathname + "?fm=" + encodeURIComponent(q.get("fm")));
  })();

  window.formAdd = formAdd;
  window.filterClick = filterClick;
  window.tableClick = tableClick;
  window.headerClick = headerClick;
  window.tableFetch = tableFetch;
  window.tableAdd = tableAdd;
  window.queryAdd = queryAdd;
  window.objectAdd = objectAdd;
  window.objectEdit = objectEdit;
  window.duplicateClick = duplicateClick;
})();
