#pragma once
// Start-up benchmark only (KAVEL_BENCH_FIRST_PAINT set): a document-start script that reports,
// through the "kavelBench" message handler, the first frame painted with text in it (two
// animation frames after the page's text appears). The host and the bare reference window of
// tests/bench/startup_bench.mjs install the same script, so both are measured the same way.
// When the page defines `window.__kavelBenchReady` (a CSS selector, set by a script injected
// before this one), the frame reported is the first one with an element matching it instead
// (the signed-in scenario: a lesson of the week's timetable).
namespace kavel::host {

inline constexpr const char* kFirstPaintHandler = "kavelBench";

inline constexpr const char* kFirstPaintScript = R"js((function () {
  var sent = false;
  function painted() {
    if (sent) return;
    sent = true;
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { window.webkit.messageHandlers.kavelBench.postMessage("painted"); });
    });
  }
  var ready = window.__kavelBenchReady;
  function hasText() {
    if (!document.body) return false;
    if (ready) return document.querySelector(ready) !== null;
    return document.body.innerText.trim().length > 0;
  }
  document.addEventListener("DOMContentLoaded", function () {
    if (hasText()) return painted();
    var observer = new MutationObserver(function () {
      if (hasText()) { observer.disconnect(); painted(); }
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
  });
})();)js";

}  // namespace kavel::host
