// The form list and the grids of a record page: adding a record from the
// list, the filter menu, the list's row delete icon, sorting by a header,
// and fetching the next batch of a sub-form or query grid's rows. The
// server writes every element these functions look at; they only post
// commands (page.js's postCommand) and put the answers in place.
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

  function filterClick(bn) {
    var menu = document.getElementById("filters");
    if (menu) menu.classList.toggle("open");
  }

  // A click outside the open filter menu closes it.
  document.addEventListener("click", function (ev) {
    var menu = document.getElementById("filters");
    if (!menu || !menu.classList.contains("open")) return;
    if (menu.contains(ev.target) || ev.target.closest("#fltbn")) return;
    menu.classList.remove("open");
  });
  document.addEventListener("keydown", function (ev) {
    var menu = document.getElementById("filters");
    if (ev.key === "Escape" && menu) menu.classList.remove("open");
  });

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
    if (!r || !confirm("Delete this record?")) return;
    postCommand("?fm=" + r.fm + "&rec=" + r.rec + "&formdel").then(function () {
      location.reload();
    }).catch(function () {});
  }

  // Clicks on a table the server wrote. The form list calls it without
  // arguments (its delete icons); the record page's grids pass the event
  // and whether the grid is a query grid, and their row commands answer
  // those clicks.
  function tableClick(ev, isQuery) {
    var e = ev || window.event;
    if (!e || !e.target) return;
    var img = e.target.closest("img.del");
    if (ev === undefined && img && img.closest(".data")) deleteListRow(img);
  }

  function freshToken() {
    var st = document.getElementById("datastate");
    return st ? st.getAttribute("data-fresh") || "" : "";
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
      if (grid && typeof window.applyPageUpdate === "function") window.applyPageUpdate(r.text);
      else location.reload();
    }).catch(function () {});
  }

  // The next batch of a grid's rows, put where its footer row was.
  function tableFetch(id, isQuery) {
    var table = document.querySelector("table." + (isQuery ? "qgrid" : "grid") + id);
    var tbody = table && table.tBodies[0];
    if (!tbody) return Promise.resolve();
    var shown = 0;
    for (var i = 0; i < tbody.rows.length; i++)
      if (!tbody.rows[i].classList.contains("gridbns")) shown++;
    var body = new URLSearchParams();
    body.set("id", String(id));
    body.set("skip", String(shown));
    body.set("fresh", freshToken());
    return postCommand(isQuery ? "?queryfetch" : "?tablefetch", body).then(function (r) {
      var footer = tbody.querySelector("tr.gridbns");
      if (footer) footer.remove();
      tbody.insertAdjacentHTML("beforeend", r.text);
    }).catch(function () {});
  }

  window.formAdd = formAdd;
  window.filterClick = filterClick;
  window.tableClick = tableClick;
  window.headerClick = headerClick;
  window.tableFetch = tableFetch;
})();
