// Shared behaviour of the application pages: the menu button opens the
// sidebar, its close button hides it again.
"use strict";

function menuClick(bn) {
  var sb = document.getElementById("sidebar");
  if (sb) sb.classList.toggle("open");
}

function closeSidebarClick(bn) {
  var sb = document.getElementById("sidebar");
  if (sb) sb.classList.remove("open");
}
