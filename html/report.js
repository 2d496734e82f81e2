// The report page: running the report with the parameter panel's values and
// the date detail (exec, then the page again), sorting by a header (sort),
// further rows (rpfetch) and printing from a template (print). A row's
// delete icon is the form list's (grids.js's tableClick).
(function () {
  "use strict";

  function table() {
    return document.querySelector(".data table[data-freshvalue]");
  }

  function run() {
    var prd = document.getElementById("prd");
    var conds = readConditions(document.getElementById("report-form"));
    var body = [{ period: prd ? parseInt(prd.value, 10) || 0 : 0 }].concat(conds);
    return postCommand(location.search + "&exec", JSON.stringify(body)).then(function () {
      location.reload();
    }).catch(function () {});
  }

  function headerClick() {
    var e = window.event;
    var span = e && e.currentTarget;
    if (!span || !span.getAttribute) return;
    var body = new URLSearchParams();
    body.set("fid", span.getAttribute("data-fid") || "");
    body.set("order", span.getAttribute("data-order") || "");
    body.set("add", e.ctrlKey ? "1" : "0");
    postCommand(location.search + "&sort", body).then(function () {
      location.reload();
    }).catch(function () {});
  }

  // The next rows on their way: a second press of "More" (a double click)
  // would fetch the same rows again and show them twice.
  var fetching = false;

  function reportFetch() {
    var t = table();
    var tbody = t && t.tBodies[0];
    if (!tbody || fetching) return Promise.resolve();
    fetching = true;
    var more = tbody.querySelector("tr:last-child button");
    var shown = tbody.rows.length - (more ? 1 : 0);
    var body = new URLSearchParams();
    body.set("skip", String(shown));
    body.set("fresh", t.getAttribute("data-freshvalue") || "");
    return postCommand(location.search + "&rpfetch", body).then(function (r) {
      if (more) tbody.rows[tbody.rows.length - 1].remove();
      tbody.insertAdjacentHTML("beforeend", r.text);
    }).catch(function () {}).then(function () { fetching = false; });
  }

  var form = document.getElementById("report-form");
  if (form) form.addEventListener("submit", function (ev) { ev.preventDefault(); run(); });

  window.headerClick = headerClick;
  window.reportFetch = reportFetch;
})();
