// The condition rows of the filter page and of the report page's parameter
// panel: values added and deleted, conditions added from the field list and
// deleted, and the conditions read back into the JSON the server takes
// ({field, not, nul, vals: [{value, valueEnd}]}).
(function () {
  "use strict";

  // A word of the page's language (page.js), else the English one.
  function word(name, english) {
    return window.kxText ? window.kxText(name, english) : english;
  }

  // The field list and its add button are named in the page's language.
  var fieldList = document.getElementById("fields");
  if (fieldList) fieldList.setAttribute("aria-label", word("field", "Field to filter by"));
  var addFieldBn = document.getElementById("addfield");
  if (addFieldBn) addFieldBn.setAttribute("aria-label", word("add", "Add"));

  // The inputs of one value box, as the server wrote them per field class.
  function readValue(box) {
    var one = box.querySelector("input.one, input.onebn");
    var two = box.querySelector("input.two, input.twobn");
    if (one && two) return { value: one.value.trim(), valueEnd: two.value.trim() };
    var hidden = box.querySelector("input[type=hidden]");
    if (hidden) return { value: hidden.value };
    var sel = box.querySelector("select");
    if (sel) return { value: sel.value };
    var single = box.querySelector("input");
    return { value: single ? single.value : "" };
  }

  function readConditions(root) {
    return [].map.call(root.querySelectorAll(".filter-item"), function (item) {
      var marks = item.querySelectorAll(".field input[type=checkbox]");
      return {
        field: parseInt(item.getAttribute("data-id"), 10),
        not: marks.length > 0 && marks[0].checked,
        nul: marks.length > 1 && marks[1].checked,
        vals: [].map.call(item.querySelectorAll(".value > div"), readValue),
      };
    });
  }

  // The empty inputs of a field: the hidden copy the filter page holds per
  // field option, else (the report page) the first value's inputs emptied.
  function emptyInputs(item) {
    var fields = document.getElementById("fields");
    var controls = document.getElementById("controls");
    var id = item.getAttribute("data-id");
    if (fields && controls) {
      for (var i = 0; i < fields.options.length; i++)
        if (fields.options[i].value === id) return controls.children[i].innerHTML;
    }
    var first = item.querySelector(".value > div");
    if (!first) return "";
    var copy = first.cloneNode(true);
    copy.querySelectorAll("input").forEach(function (inp) { inp.setAttribute("value", ""); });
    copy.querySelectorAll("option").forEach(function (o) { o.removeAttribute("selected"); });
    return copy.innerHTML;
  }

  function valueRow(inner) {
    var row = document.createElement("div");
    row.className = "value";
    row.innerHTML = "<div>" + inner + "</div>" +
      "<button class=fltbn type=button onclick=\"delValue(this)\"><img src=\"/img/delete.svg\" alt=\"\"></button>" +
      "<button class=fltbn type=button onclick=\"addValue(this)\"><img src=\"/img/add.svg\" alt=\"\"></button>";
    var bns = row.querySelectorAll(":scope > button");
    bns[0].setAttribute("aria-label", word("delValue", "Delete the value"));
    bns[1].setAttribute("aria-label", word("addValue", "Add a value"));
    return row;
  }

  function addValue(bn) {
    var row = bn.closest(".value");
    var item = bn.closest(".filter-item");
    row.after(valueRow(emptyInputs(item)));
  }

  // The last value of a condition is emptied instead of removed.
  function delValue(bn) {
    var row = bn.closest(".value");
    var item = bn.closest(".filter-item");
    if (item.querySelectorAll(".value").length > 1) {
      row.remove();
      return;
    }
    row.replaceWith(valueRow(emptyInputs(item)));
  }

  function delField(bn) {
    bn.closest(".filter-item").remove();
  }

  function addField() {
    var fields = document.getElementById("fields");
    var opt = fields && fields.options[fields.selectedIndex];
    if (!opt) return;
    var item = document.createElement("div");
    item.className = "filter-item";
    item.setAttribute("data-id", opt.value);
    var field = document.createElement("div");
    field.className = "field";
    field.innerHTML = "<button class=fltbn type=button onclick=\"delField(this)\"><img src=\"/img/delete.svg\" alt=\"\"></button>" +
      "<span></span><input type=checkbox><span></span><input type=checkbox><span></span>";
    field.querySelector("span").textContent = opt.textContent;
    field.querySelector("button").setAttribute("aria-label", word("delField", "Delete the condition"));
    var marks = field.querySelectorAll("input");
    var words = field.querySelectorAll("span");
    marks[0].setAttribute("aria-label", word("not", "Not"));
    words[1].textContent = word("not", "Not");
    marks[1].setAttribute("aria-label", word("empty", "Empty"));
    words[2].textContent = word("empty", "Empty");
    item.appendChild(field);
    item.appendChild(valueRow(document.getElementById("controls").children[fields.selectedIndex].innerHTML));
    document.querySelector("#filter-form .conditions").appendChild(item);
    // The keyboard goes on in the new condition's value.
    var first = item.querySelector(".value input:not([type=hidden]), .value select");
    if (first) first.focus();
  }

  function goBack() {
    var fm = new URLSearchParams(location.search).get("fm");
    location.href = "?fm=" + fm;
  }

  // The words "Not" and "Empty" beside a condition's marks tick them too.
  document.addEventListener("click", function (ev) {
    var word = ev.target.closest ? ev.target.closest(".filter-item .field > span") : null;
    var mark = word && word.previousElementSibling;
    if (mark && mark.type === "checkbox" && !mark.disabled) mark.checked = !mark.checked;
  });

  var form = document.getElementById("filter-form");
  if (form) {
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var body = JSON.stringify(readConditions(form));
      postCommand(location.search + "&fltok", body).then(goBack).catch(function () {});
    });
  }

  window.readConditions = readConditions;
  window.addValue = addValue;
  window.delValue = delValue;
  window.delField = delField;
  window.addField = addField;
  window.goBack = goBack;
})();
