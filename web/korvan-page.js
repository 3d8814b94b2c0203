// The page around the browser build of KORVAN: checks what the game needs,
// keeps the stores in the browser's storage (IndexedDB), and starts the game
// on a tap, which lets its sound play.
"use strict";

(function () {
  const cover = document.getElementById("cover");
  const start = document.getElementById("start");
  const problem = document.getElementById("problem");
  const notice = document.getElementById("notice");
  const canvas = document.getElementById("canvas");

  // The folder kept in IndexedDB; the game's data and configuration live in it.
  const STORE = "/store";

  function showProblem(text) {
    problem.textContent = text;
    problem.hidden = false;
    start.hidden = true;
    cover.hidden = false;
  }
  let noticeTimer = 0;
  function showNotice(text, seconds) {
    notice.textContent = text;
    notice.hidden = false;
    clearTimeout(noticeTimer);
    if (seconds) noticeTimer = setTimeout(() => { notice.hidden = true; }, seconds * 1000);
  }

  // Threads need a SharedArrayBuffer, which browsers give only to a page
  // isolated from other origins (the two headers web/serve.py sends).
  if (typeof SharedArrayBuffer === "undefined" || !self.crossOriginIsolated) {
    showProblem("KORVAN cannot start here: this page is not cross-origin isolated, so the " +
                "browser gives it no SharedArrayBuffer for the game's threads. The server " +
                "must send the headers Cross-Origin-Opener-Policy: same-origin and " +
                "Cross-Origin-Embedder-Policy: require-corp.");
    window.korvanState = "no-isolation";
    return;
  }
  if (typeof WebAssembly !== "object") {
    showProblem("KORVAN cannot start here: this browser has no WebAssembly.");
    window.korvanState = "no-wasm";
    return;
  }
  const hasAudio = typeof AudioContext !== "undefined" || typeof webkitAudioContext !== "undefined";
  let storageOk = typeof indexedDB !== "undefined";

  // One sync of the store folder at a time; a write that lands during one
  // asks for another after it. A failed sync says so once and is tried again.
  let syncing = false, again = false, failed = false, retryTimer = 0;
  function sync() {
    if (!storageOk || !Module.FS) return;
    if (syncing) { again = true; return; }
    syncing = true;
    again = false;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) {
        if (!failed) {
          failed = true;
          const line = "Saving to the browser's storage failed (" + (err.message || err) +
                       "); trying again.";
          console.warn(line);
          showNotice(line);
        }
        clearTimeout(retryTimer);
        retryTimer = setTimeout(sync, 2000);
        return;
      }
      if (failed) {
        failed = false;
        showNotice("Saved to the browser's storage again.", 3);
      }
      window.korvanSyncs = (window.korvanSyncs || 0) + 1;
      if (again) sync();
    });
  }

  // For tests: whether a sync is running, asked for or to be tried again.
  window.korvanSyncPending = () => syncing || again || failed;

  // The canvas's pixels follow the device: SDL sizes it from the window at
  // the device's pixel ratio; the game is told the window's size to start.
  function windowSize() {
    return [Math.max(1, Math.round(window.innerWidth)), Math.max(1, Math.round(window.innerHeight))];
  }

  const Module = {
    canvas: canvas,
    noInitialRun: true,
    print: (text) => console.log(text),
    // The game's log lines say their level: "[info] ...", "[error] ...".
    // Emscripten's runtime warns once when the main thread waits on a lock
    // (the game does so briefly, bounded: a store's flush on pause): a
    // warning, not an error.
    printErr: (text) => {
      if (text.startsWith("[info]")) console.log(text);
      else if (text.startsWith("Blocking on the main thread")) console.warn(text);
      else console.error(text);
    },
    preRun: [() => {
      const FS = Module.FS;
      FS.mkdir(STORE);
      if (storageOk) {
        try {
          FS.mount(FS.filesystems.IDBFS, {}, STORE);
        } catch (e) {
          storageOk = false;
        }
      }
      Module.ENV.XDG_DATA_HOME = STORE + "/data";
      Module.ENV.XDG_CONFIG_HOME = STORE + "/config";
      Module.ENV.XDG_STATE_HOME = STORE + "/state";
      if (!storageOk) {
        showNotice("This browser keeps no storage for this page: scores last only until the tab closes.");
        return;
      }
      Module.addRunDependency("korvan-store");
      FS.syncfs(true, (err) => {
        if (err) {
          storageOk = false;
          showNotice("The browser's storage could not be read (" + (err.message || err) +
                     "): scores last only until the tab closes.");
        }
        Module.removeRunDependency("korvan-store");
      });
    }],
    onRuntimeInitialized: () => {
      for (const d of ["/data", "/config", "/state"]) {
        try { Module.FS.mkdir(STORE + d); } catch (e) { /* already there */ }
      }
      start.disabled = false;
      start.textContent = "Tap to start";
      window.korvanState = "ready";
      if (!hasAudio) showNotice("This browser has no Web Audio: the game plays silently.", 8);
    },
    onAbort: (what) => {
      showProblem("KORVAN stopped: " + what);
      window.korvanState = "aborted";
    },
  };
  Module.korvanStoreWritten = sync;
  // For the benchmarks: each frame's work in the game (set
  // window.korvanFrameTimes to an array to collect milliseconds).
  let frameStart = 0;
  Module.preMainLoop = () => { frameStart = performance.now(); };
  Module.postMainLoop = () => {
    if (window.korvanFrameTimes) window.korvanFrameTimes.push(performance.now() - frameStart);
  };
  Module.korvanEnded = () => {
    sync();
    window.korvanState = "ended";
    showProblem("The game has ended. Reload the page to play again.");
  };
  window.Module = Module;

  // For tests and bots: what the game shows (the headless dump's JSON), and
  // where on the page a named control is (CSS pixels), or null.
  window.korvanDump = () => JSON.parse(Module.ccall("korvan_page_dump", "string", [], []));
  window.korvanLocate = (name) => {
    const text = Module.ccall("korvan_page_locate", "string", ["string"], [name]);
    if (!text) return null;
    const [x, y] = text.split(" ").map(Number);
    const r = canvas.getBoundingClientRect();
    return { x: r.left + x * r.width / canvas.width, y: r.top + y * r.height / canvas.height };
  };

  addEventListener("pagehide", sync);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") sync();
  });
  addEventListener("error", (e) => {
    if (window.korvanState !== "running") showProblem("KORVAN could not load: " + e.message);
  });

  // Which backend draws the game: ?renderer=gpu|cpu, else the CPU one where
  // the browser's WebGL itself draws in software (SwiftShader, llvmpipe), as
  // the desktop build does for Mesa's CPU drivers, and the GPU one (SDL's
  // renderer over WebGL 2) otherwise. On SwiftShader at a phone's pixel
  // ratio the GPU backend's many WebGL calls keep the browser's GPU process
  // busy for longer than a frame, so it shows fewer frames than the CPU
  // backend, which draws in the game's own memory and shows each frame with
  // one texture upload (docs/PERFORMANCE.md, bench_web).
  function defaultRenderer() {
    let gl = null;
    try {
      gl = document.createElement("canvas").getContext("webgl2");
    } catch (e) { /* none */ }
    if (!gl) return "cpu"; // drawn in software either way (SDL's, into a 2D canvas)
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    const lose = gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    return /swiftshader|llvmpipe|softpipe|software|basic render driver/i.test(name) ? "cpu" : "gpu";
  }
  function chooseRenderer() {
    const asked = new URLSearchParams(location.search).get("renderer");
    return asked === "gpu" || asked === "cpu" ? asked : defaultRenderer();
  }
  window.korvanDefaultRenderer = defaultRenderer; // for tests and the benchmarks

  start.addEventListener("click", () => {
    if (start.disabled) return;
    start.disabled = true;
    cover.hidden = true;
    canvas.focus();
    window.korvanState = "running";
    window.korvanStartedAt = performance.now();
    const [w, h] = windowSize();
    window.korvanRenderer = chooseRenderer();
    Module.callMain(["--width", String(w), "--height", String(h), "--renderer", window.korvanRenderer]);
  });

  const script = document.createElement("script");
  script.src = "korvan.js";
  script.onerror = () => showProblem("KORVAN could not load its program (korvan.js).");
  document.body.appendChild(script);
})();
