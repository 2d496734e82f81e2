// The login page: sends user and password to "?login" and follows the
// "url" of a 222 reply, or shows the "error" of a 223 reply. The connecting
// page (a login still running) reloads itself until the login is done.
"use strict";

(function () {
  var form = document.getElementById("loginform");
  var msg = document.getElementById("msg");
  if (!form || !msg) return;

  if (msg.hasAttribute("data-connecting")) {
    setTimeout(function () { location.reload(); }, 2000);
    return;
  }

  var loader = document.getElementById("loader");
  var submit = document.getElementById("submit");
  var welcome = msg.textContent;

  function busy(on) {
    loader.className = on ? "loader" : "hide";
    submit.disabled = on;
  }

  function showError(text) {
    msg.textContent = text;
    msg.className = "error";
  }

  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var body = new URLSearchParams();
    body.append("user", form.elements["user"].value);
    body.append("pwd", form.elements["pwd"].value);
    msg.textContent = welcome;
    msg.className = "";
    busy(true);
    fetch("?login", {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded;charset=UTF-8" },
      body: body.toString(),
      credentials: "same-origin"
    }).then(function (r) {
      return r.text().then(function (text) { return { status: r.status, text: text }; });
    }).then(function (r) {
      var data = null;
      try { data = JSON.parse(r.text); } catch (e) { data = null; }
      if (r.status === 222 && data && typeof data.url === "string") {
        location.href = data.url;
        return;
      }
      busy(false);
      if (r.status === 223 && data && data.error) showError(data.error);
      else showError("HTTP " + r.status);
    }).catch(function (e) {
      busy(false);
      showError(String(e));
    });
  });
})();
