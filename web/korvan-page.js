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
  const typing = document.getElementById("typing");

  // The folder kept in IndexedDB; the game's data and configuration live in it.
  const STORE = "/store";

  function showProblem(text) {
    problem.textContent = text;
    problem.hidden = false;
    start.hidden = true;
    cover.hidden = false;
  }
  // The notice over the game: one line per subject (storage, sound, a
  // sync), each kept until it is replaced, cleared, or its seconds are up.
  const notices = new Map();
  function drawNotices() {
    notice.textContent = [...notices.values()].map((n) => n.text).join("\n");
    notice.hidden = notices.size === 0;
  }
  function clearNotice(subject) {
    const n = notices.get(subject);
    if (!n) return;
    clearTimeout(n.timer);
    notices.delete(subject);
    drawNotices();
  }
  function showNotice(subject, text, seconds) {
    clearNotice(subject);
    const n = { text, timer: 0 };
    if (seconds) n.timer = setTimeout(() => clearNotice(subject), seconds * 1000);
    notices.set(subject, n);
    drawNotices();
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
  let storageOk = typeof indexedDB !== "undefined" && indexedDB !== null;
  const noStorage = "This browser keeps no storage for this page (a private window, a full " +
                    "quota or blocked storage): scores last only until the tab closes.";

  // The game's sound goes through Web Audio contexts, which a browser may
  // keep suspended (no gesture it accepts, sound blocked for the site): the
  // page keeps the ones made, and says so when they do not start.
  const audioContexts = [];
  const RealAudioContext = self.AudioContext || self.webkitAudioContext;
  if (RealAudioContext) {
    const Kept = class extends RealAudioContext {
      constructor(...args) {
        super(...args);
        audioContexts.push(this);
      }
    };
    self.AudioContext = Kept;
    if (self.webkitAudioContext) self.webkitAudioContext = Kept;
  }
  const silentText = "The browser keeps this page's sound off: the game plays silently.";
  function watchAudio() {
    if (!audioContexts.length) return;
    for (const c of audioContexts) {
      if (c.state === "suspended") c.resume().catch(() => {});
      c.addEventListener("statechange", () => {
        if (c.state === "running") clearNotice("sound");
      });
    }
    setTimeout(() => {
      if (audioContexts.some((c) => c.state !== "running")) {
        window.korvanAudio = "suspended";
        showNotice("sound", silentText, 8);
      } else {
        window.korvanAudio = "running";
      }
    }, 2000);
  }

  // One sync of the store folder at a time; a write that lands during one
  // asks for another after it. A failed sync says so once and is tried again.
  // The sync lists the folder, then waits for IndexedDB before it reads the
  // files, and meanwhile the game's threads go on writing: a SQLite journal
  // listed may be gone by then (ENOENT). That sync is simply made again at
  // once; only a failure of the storage itself is shown.
  // `wanted` counts the writes asked for, `synced` those a finished sync
  // covered: korvanUnsynced() is how many are not in the storage yet.
  const ENOENT = 44;
  let syncing = false, again = false, failed = false, retryTimer = 0, raced = 0;
  let wanted = 0, synced = 0;
  function sync() {
    if (!storageOk || !Module.FS) return;
    if (syncing) { again = true; return; }
    syncing = true;
    again = false;
    const covering = wanted;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err && err.errno === ENOENT && raced < 20) {
        raced++;
        sync();
        return;
      }
      if (err) {
        if (!failed) {
          failed = true;
          const line = "Saving to the browser's storage failed (" + (err.message || err) +
                       (err.errno ? " " + err.errno : "") + "); trying again.";
          console.warn(line);
          showNotice("sync", line);
        }
        clearTimeout(retryTimer);
        retryTimer = setTimeout(sync, 2000);
        return;
      }
      raced = 0;
      synced = Math.max(synced, covering);
      if (failed) {
        failed = false;
        showNotice("sync", "Saved to the browser's storage again.", 3);
      }
      window.korvanSyncs = (window.korvanSyncs || 0) + 1;
      if (again) sync();
    });
  }
  function storeWritten() {
    wanted++;
    sync();
  }
  window.korvanUnsynced = () => (storageOk ? wanted - synced : 0);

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
      Module.korvanStorageKept = false;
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
        showNotice("storage", noStorage, 12);
        return;
      }
      Module.addRunDependency("korvan-store");
      FS.syncfs(true, (err) => {
        if (err) {
          storageOk = false;
          console.warn("The browser's storage could not be read: " + (err.message || err));
          showNotice("storage", noStorage, 12);
        } else {
          Module.korvanStorageKept = true;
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
      if (!hasAudio) {
        window.korvanAudio = "none";
        showNotice("sound", "This browser has no Web Audio: the game plays silently.", 8);
      }
    },
    onAbort: (what) => {
      showProblem("KORVAN stopped: " + what);
      window.korvanState = "aborted";
    },
  };
  Module.korvanStoreWritten = storeWritten;
  // The CJK font, fetched the first time a text needs it (the game asks) and
  // written where the game opens it; the text shows it when next drawn.
  Module.korvanFetchFallbackFont = (file) => {
    window.korvanFallbackFont = "fetching";
    fetch("fonts/" + file.split("/").pop())
      .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error("HTTP " + r.status))))
      .then((bytes) => {
        Module.FS.writeFile(file + ".part", new Uint8Array(bytes));
        Module.FS.rename(file + ".part", file);
        window.korvanFallbackFont = "loaded";
      })
      .catch((e) => {
        Module.korvanFallbackFontFailed = true;
        window.korvanFallbackFont = "failed";
        console.warn("The CJK font could not be fetched: " + (e.message || e));
        showNotice("font", "The font for Chinese, Japanese and Korean letters did not load: " +
                           "they show as boxes.", 8);
      });
  };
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

  // Typing on a phone: a canvas brings up no keyboard, so a tap on the game's
  // text field focuses the page's text box in the same tap, and the text box
  // hands what it takes to the game (keys, a phone's keyboard, an input
  // method's CJK or emoji), and Backspace and Enter as keys. The game's own
  // key handling does not see the keys typed there, so nothing is typed twice.
  const SCANCODE_BACKSPACE = 42, SCANCODE_RETURN = 40;
  let typingCheck = 0;
  function endTyping() {
    clearInterval(typingCheck);
    typingCheck = 0;
    if (document.activeElement === typing) typing.blur();
    canvas.focus();
  }
  function tappedAt(clientX, clientY) {
    if (window.korvanState !== "running") return;
    const r = canvas.getBoundingClientRect();
    const x = (clientX - r.left) * canvas.width / r.width;
    const y = (clientY - r.top) * canvas.height / r.height;
    if (!Module.ccall("korvan_page_text_field_at", "number", ["number", "number"], [x, y])) return;
    typing.focus({ preventScroll: true });
    resetBox();
    // Once the game's field stops taking text (saved, Enter, another scene),
    // the keyboard goes away.
    if (!typingCheck) {
      typingCheck = setInterval(() => {
        if (!Module.ccall("korvan_page_typing", "number", [], [])) endTyping();
      }, 300);
    }
  }
  canvas.addEventListener("touchend", (e) => {
    const t = e.changedTouches[0];
    if (t) tappedAt(t.clientX, t.clientY);
  }, { passive: true });
  canvas.addEventListener("mouseup", (e) => tappedAt(e.clientX, e.clientY));
  // The box holds one blank ahead of the caret: a phone's keyboard sends a
  // deletion only when there is something to delete, so a Backspace is the
  // blank gone. Whatever follows it is typed text.
  const BLANK = " ";
  function resetBox() {
    typing.value = BLANK;
    typing.setSelectionRange(1, 1);
  }
  function takeBox() {
    const v = typing.value;
    if (v.startsWith(BLANK)) {
      if (v.length > 1) Module.ccall("korvan_page_type", null, ["string"], [v.slice(1)]);
    } else {
      Module.ccall("korvan_page_key", null, ["number"], [SCANCODE_BACKSPACE]);
      if (v) Module.ccall("korvan_page_type", null, ["string"], [v]);
    }
    resetBox();
  }
  typing.addEventListener("input", (e) => {
    if (!e.isComposing) takeBox();  // an input method's word is not chosen yet
  });
  typing.addEventListener("compositionend", takeBox);
  for (const type of ["keydown", "keyup", "keypress"]) {
    typing.addEventListener(type, (e) => {
      e.stopPropagation();
      if (type === "keydown" && e.key === "Enter" && !e.isComposing) {
        e.preventDefault();
        Module.ccall("korvan_page_key", null, ["number"], [SCANCODE_RETURN]);
      }
    });
  }

  addEventListener("pagehide", sync);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") sync();
  });
  addEventListener("error", (e) => {
    if (window.korvanState !== "running") showProblem("KORVAN could not load: " + e.message);
  });

  // Which backend draws the game: ?renderer=gpu|cpu, else the GPU one (SDL's
  // renderer over WebGL 2) wherever the browser has WebGL 2, even where it
  // draws in software: on SwiftShader at a phone's pixel ratio the GPU
  // backend spends about a millisecond in the frame callback and shows as
  // many frames as the CPU backend, which spends most of a frame drawing in
  // the game's own memory (docs/PERFORMANCE.md, bench_web). Without WebGL 2
  // the CPU one.
  function defaultRenderer() {
    let gl = null;
    try {
      gl = document.createElement("canvas").getContext("webgl2");
    } catch (e) { /* none */ }
    if (!gl) return "cpu"; // drawn in software either way (SDL's, into a 2D canvas)
    const lose = gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    return "gpu";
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
    try {
      window.korvanRenderer = chooseRenderer();
      Module.callMain(["--width", String(w), "--height", String(h), "--renderer", window.korvanRenderer]);
    } finally {
      // The game opened its sound inside this tap, which lets it start.
      watchAudio();
    }
  });

  const script = document.createElement("script");
  script.src = "korvan.js";
  script.onerror = () => showProblem("KORVAN could not load its program (korvan.js).");
  document.body.appendChild(script);
})();
