// The browser build in the system's Chromium (scripts/web.sh test): a whole
// run by touch and keys to a saved highscore that is still there after the
// browser restarts on the same profile (the name typed across a hidden and
// shown tab); the run's replay verified by the desktop build; a browser
// without storage or sound, and one that keeps its sound suspended, saying
// so while the game plays; a CJK and emoji name kept whole and its CJK font
// fetched only then; and the page's own message when the server does not
// isolate it. Any page error or console error fails the run.
//
// KORVAN_WEB_BUILD  the folder of korvan.js and the page (build/web)
// KORVAN_NATIVE     a desktop korvan, for --verify-replay (build/test/korvan)
// KORVAN_WEB_SHOTS  a folder for the screenshots (none when unset)
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const buildDir = process.env.KORVAN_WEB_BUILD || path.join(root, "build/web");
const nativeKorvan = process.env.KORVAN_NATIVE || path.join(root, "build/test/korvan");
const shots = process.env.KORVAN_WEB_SHOTS || "";
const chromiumPath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();

// Headless Chromium draws WebGL with SwiftShader on a machine without a GPU.
const browserArgs = ["--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--ignore-gpu-blocklist"];
if (process.getuid && process.getuid() === 0) browserArgs.push("--no-sandbox");

function startServer(extra = []) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [path.join(root, "web/serve.py"), "--port", "0", "--dir", buildDir, ...extra],
                         { stdio: ["ignore", "pipe", "inherit"] });
    server.stdout.on("data", (chunk) => {
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(chunk.toString());
      if (m) resolve({ server, url: `http://127.0.0.1:${m[1]}/` });
    });
    server.on("exit", (code) => reject(new Error(`the server stopped (${code})`)));
  });
}

// The browsers still open: a test that fails closes its own in `finally`,
// so no browser is left to keep the run from ending.
const open = new Set();
async function closeBrowsers() {
  for (const context of [...open]) await context.close().catch(() => {});
}

// A browser on `profile`, at a phone's size (390 x 844 CSS pixels, DPR 3,
// touch) unless `desktop`; every page or console error is kept in `errors`.
async function openBrowser(profile, errors, desktop = false, initScript = null) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: browserArgs,
    viewport: desktop ? { width: 1280, height: 800 } : { width: 390, height: 844 },
    deviceScaleFactor: desktop ? 1 : 3,
    hasTouch: !desktop,
    isMobile: !desktop,
  });
  open.add(context);
  context.on("close", () => open.delete(context));
  if (initScript) await context.addInitScript(initScript);
  const page = context.pages()[0] || (await context.newPage());
  page.korvanTouch = !desktop;
  page.on("pageerror", (e) => errors.push(`page error: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(`console error: ${m.text()}`);
  });
  return { context, page };
}

const dump = (page) => page.evaluate(() => window.korvanDump());

async function until(page, what, check, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const d = await dump(page);
    if (check(d)) return d;
    if (Date.now() > end) {
      assert.fail(`${what}: not within ${seconds} s (scene ${d.scene}, ${JSON.stringify(d.labels).slice(0, 1500)})`);
    }
    await page.waitForTimeout(100);
  }
}

const shown = (d, name) => Boolean(d.buttons[name] && d.buttons[name].shown);

// A real tap (or click, on the desktop) at the named control's place on the
// canvas.
async function tap(page, name) {
  const at = await page.evaluate((n) => window.korvanLocate(n), name);
  assert.ok(at, `no shown control named ${name}`);
  if (page.korvanTouch) await page.touchscreen.tap(at.x, at.y);
  else await page.mouse.click(at.x, at.y);
}

async function startGame(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.korvanState === "ready", null, { timeout: 30000 });
  if (page.korvanTouch) await page.tap("#start");
  else await page.click("#start");
  return until(page, "the menu", (d) => d.scene === 1 && shown(d, "Play"));
}

// The tab goes to the background and comes back: the events the page and
// the game listen to, as the browser gives them.
async function setVisibility(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, "hidden", { value: h, configurable: true });
    Object.defineProperty(document, "visibilityState", { value: h ? "hidden" : "visible", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
}

// Every write the game asked to keep is in the browser's storage.
const allSynced = (page) => page.waitForFunction(() => window.korvanUnsynced() === 0, null, { timeout: 20000 });

// From the menu: a run played until the revive menu offers its skip, and
// skipped, to the name field.
async function playToNameField(page) {
  await tap(page, "Play");
  await until(page, "the run", (d) => d.scene === 2, 30);
  await until(page, "the end of the run", (d) => shown(d, "Skip"), 120);
  await tap(page, "Skip");
  await until(page, "the name field", (d) => shown(d, "Save"), 20);
}

async function shot(page, name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, name) });
}

test("a run by touch and keys is saved, kept over a browser restart, and verifies natively",
     { timeout: 240000 }, async () => {
  const { server, url } = await startServer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "korvan-browser-"));
  const errors = [];
  try {
    let { context, page } = await openBrowser(profile, errors);
    await startGame(page, url);
    await shot(page, "web-phone-menu.png");
    // The start tap let the sound start: no notice says otherwise.
    await page.waitForFunction(() => window.korvanAudio, null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.korvanAudio), "running");

    await tap(page, "Play");
    await until(page, "the run", (d) => d.scene === 2, 30);
    // Turn and fire with the keyboard for a while; then the idle turret is
    // shot down and the revive menu offers its skip.
    for (const key of ["ArrowLeft", "ArrowRight"]) {
      await page.keyboard.down(key);
      await page.keyboard.down("Space");
      await page.waitForTimeout(1500);
      await page.keyboard.up("Space");
      await page.keyboard.up(key);
    }
    await shot(page, "web-phone-run.png");
    await until(page, "the end of the run", (d) => shown(d, "Skip"), 120);
    await tap(page, "Skip");
    await until(page, "the name field", (d) => shown(d, "Save"), 20);
    // Nothing drawn so far needs the CJK font: it was not fetched.
    assert.equal(await page.evaluate(() => window.korvanFallbackFont), undefined);
    // Half the name, the tab hidden and shown again (its pause flushes the
    // stores while the page syncs them), the rest of the name, and saved.
    await tap(page, "NameField");
    await page.keyboard.type("Web");
    await setVisibility(page, true);
    await page.waitForTimeout(500);
    await setVisibility(page, false);
    await page.waitForTimeout(300);
    await page.keyboard.type("by 山");
    await tap(page, "Save");
    await until(page, "the menu after saving", (d) => d.scene === 1 && shown(d, "Highscores"), 20);
    // The save reached the browser's storage before the browser closes.
    await allSynced(page);

    // The run's replay, as the browser wrote it.
    const replay = await page.evaluate(() => {
      const folder = "/store/data/korvan/replays";
      const names = window.Module.FS.readdir(folder).filter((n) => n.endsWith(".krpl"));
      if (names.length !== 1) return { names };
      const bytes = window.Module.FS.readFile(folder + "/" + names[0]);
      let text = "";
      for (const b of bytes) text += String.fromCharCode(b);
      return { names, base64: btoa(text) };
    });
    assert.equal(replay.names.length, 1, `one replay in the browser's store: ${replay.names}`);
    await context.close();

    // The same profile in a new browser: the row is still in the highscores.
    ({ context, page } = await openBrowser(profile, errors));
    await startGame(page, url);
    await tap(page, "Highscores");
    await until(page, "the highscores", (d) => JSON.stringify(d.labels).includes("Webby 山"), 20);
    // The CJK character brought the CJK font in, fetched once it was needed.
    await page.waitForFunction(() => window.korvanFallbackFont === "loaded", null, { timeout: 10000 });
    await context.close();

    // The browser's replay re-simulates in the desktop build (another build:
    // --any-build) to the score it claims.
    const file = path.join(profile, "browser-run.krpl");
    fs.writeFileSync(file, Buffer.from(replay.base64, "base64"));
    const verified = spawnSync(nativeKorvan, ["--verify-replay", file, "--any-build"], { encoding: "utf8" });
    assert.equal(verified.status, 0, `desktop verification: ${verified.stdout}${verified.stderr}`);

    assert.deepEqual(errors, []);
  } finally {
    await closeBrowsers();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

// A browser that refuses the page its storage (a private window, a blocked
// origin: opening IndexedDB throws) and has no Web Audio: the page says both,
// the run plays silently and saves for the session, and the name keeps every
// character typed through an input method, CJK and emoji, even though the
// CJK font does not come (the server fails it).
test("without storage or sound the page says so and a run still plays and saves", { timeout: 180000 }, async () => {
  const { server, url } = await startServer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "korvan-browser-"));
  const errors = [];
  try {
    const { context, page } = await openBrowser(profile, errors, false, () => {
      IDBFactory.prototype.open = function () {
        throw new DOMException("The user denied permission to access the database.", "SecurityError");
      };
      delete window.AudioContext;
      delete window.webkitAudioContext;
    });
    await page.route("**/fonts/korvan-cjk.otf", (route) => route.fulfill({ status: 503, body: "" }));
    await startGame(page, url);
    const notice = await page.locator("#notice").textContent();
    assert.match(notice, /keeps no storage for this page .*: scores last only until the tab closes\./);
    assert.match(notice, /has no Web Audio: the game plays silently\./);
    assert.equal(await page.evaluate(() => window.korvanAudio), "none");
    await playToNameField(page);
    const name = "Kai 山田 😀";
    await tap(page, "NameField");
    // As a phone's keyboard and an input method give it: a word at a time,
    // and a deletion.
    await page.keyboard.insertText(name + "?");
    await page.keyboard.press("Backspace");
    await tap(page, "Save");
    const label = (d, n) => (d.labels.find((l) => l.name === n) || {}).text;
    const saved = await until(page, "the save's confirmation", (d) => d.scene === 1 && label(d, "SaveConfirmationRank"), 20);
    assert.equal(label(saved, "SaveConfirmationRank"), "Saved: 1ST, until the tab closes");
    assert.ok(label(saved, "SaveConfirmationDetail").endsWith(name), label(saved, "SaveConfirmationDetail"));
    assert.equal(JSON.parse(saved.preferences.highscoreTable).highscoreEntryList[0].name, name);
    await tap(page, "Highscores");
    await until(page, "the highscores", (d) => JSON.stringify(d.labels).includes(name), 20);
    // The CJK font did not come (the server failed it): the page says so and
    // the characters stay marked missing, with no error.
    await page.waitForFunction(() => window.korvanFallbackFont === "failed", null, { timeout: 10000 });
    assert.match(await page.locator("#notice").textContent(), /font for Chinese, Japanese and Korean letters did not load/);
    await page.waitForTimeout(300);
    await shot(page, "web-no-storage-highscores.png");
    await context.close();
    // The browser's own line for the failed font is the only error.
    const failedFont = /^console error: Failed to load resource: .* 503/;
    assert.deepEqual(errors.filter((e) => !failedFont.test(e)), []);
  } finally {
    await closeBrowsers();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

test("the desktop size fills the window; a failed sync is retried; sound kept off is said; a hidden tab pauses the run", { timeout: 120000 }, async () => {
  const { server, url } = await startServer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "korvan-browser-"));
  const errors = [];
  try {
    // A browser that keeps every audio context suspended.
    const { context, page } = await openBrowser(profile, errors, true, () => {
      const Real = window.AudioContext;
      window.AudioContext = class extends Real {
        get state() { return "suspended"; }
        resume() { return new Promise(() => {}); }
      };
    });
    await startGame(page, url);
    await page.waitForFunction(() => window.korvanAudio === "suspended", null, { timeout: 10000 });
    assert.match(await page.locator("#notice").textContent(), /keeps this page's sound off: the game plays silently\./);
    const size = await page.evaluate(() => [canvas.width, canvas.height]);
    assert.deepEqual(size, [1280, 800]);
    // A sync to the browser's storage that fails says so in one line and is
    // tried again until it goes through.
    const syncs = await page.evaluate(() => {
      const FS = window.Module.FS;
      const real = FS.syncfs.bind(FS);
      let failures = 2;
      FS.syncfs = (populate, done) => (failures-- > 0 ? done(new Error("quota exceeded")) : real(populate, done));
      window.Module.korvanStoreWritten();
      return window.korvanSyncs || 0;
    });
    await page.waitForFunction(() => document.getElementById("notice").textContent.includes("failed (quota exceeded); trying again"),
                               null, { timeout: 5000 });
    await page.waitForFunction(() => document.getElementById("notice").textContent.includes("Saved to the browser's storage again"),
                               null, { timeout: 15000 });
    assert.ok((await page.evaluate(() => window.korvanSyncs || 0)) > syncs);
    await allSynced(page);
    // A sync whose listed file was gone when it came to read it (a SQLite
    // journal committed meanwhile) is no failure of the storage: it is made
    // again at once, says nothing, and covers the write.
    const calls = await page.evaluate(() => new Promise((resolve) => {
      const FS = window.Module.FS;
      const real = FS.syncfs;
      let n = 0;
      FS.syncfs = (populate, done) => {
        if (++n === 1) return done(new FS.ErrnoError(44));
        real.call(FS, populate, (err) => {
          done(err);
          FS.syncfs = real;
          resolve({ n, unsynced: window.korvanUnsynced(), said: /failed/.test(document.getElementById("notice").textContent) });
        });
      };
      window.Module.korvanStoreWritten();
    }));
    assert.deepEqual(calls, { n: 2, unsynced: 0, said: false });
    await shot(page, "web-desktop-menu.png");
    await tap(page, "Play");
    await until(page, "the run", (d) => d.scene === 2, 30);
    await page.waitForTimeout(3000);
    await shot(page, "web-desktop-run.png");
    // The tab goes to the background: the run pauses, as on losing the focus
    // on the desktop, and stays paused when it comes back, until Resume.
    await setVisibility(page, true);
    const away = await until(page, "the pause of a hidden tab", (d) => d.shown.PauseBackground && d.time_scale === 0, 10);
    await setVisibility(page, false);
    await page.waitForTimeout(500);
    const back = await dump(page);
    assert.ok(back.shown.PauseBackground, "back in view, the pause menu stays open");
    assert.equal(back.score_text, away.score_text);
    await tap(page, "Resume");
    await until(page, "the run again", (d) => !d.shown.PauseBackground && d.time_scale > 0, 10);
    await context.close();
    assert.deepEqual(errors, []);
  } finally {
    await closeBrowsers();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

// A screenshot's pixels: Chromium writes 8-bit RGB or RGBA PNGs, not
// interlaced. Returns { width, height, at(x, y) -> [r, g, b] }.
function decodePng(png) {
  let pos = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (pos < png.length) {
    const length = png.readUInt32BE(pos);
    const type = png.toString("latin1", pos + 4, pos + 8);
    const body = png.subarray(pos + 8, pos + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8 bits a channel");
      assert.equal(body[12], 0, "not interlaced");
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
    } else if (type === "IDAT") {
      data.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? px[y * stride + i - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? px[(y - 1) * stride + i - channels] : 0;
      let v = row[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + i] = v & 0xff;
    }
  }
  const at = (x, y) => [...px.subarray(y * stride + x * channels, y * stride + x * channels + 3)];
  return { width, height, at };
}

// The page's own choice where the browser has WebGL 2 (here SwiftShader,
// its WebGL in software) is the GPU backend; either can be asked for.
test("each backend the page can draw with shows the menu at the device's pixel ratio", { timeout: 120000 }, async () => {
  const { server, url } = await startServer();
  try {
    for (const [query, renderer] of [["", "gpu"], ["?renderer=gpu", "gpu"], ["?renderer=cpu", "cpu"]]) {
      const profile = fs.mkdtempSync(path.join(os.tmpdir(), "korvan-browser-"));
      const errors = [];
      try {
        const { context, page } = await openBrowser(profile, errors);
        const log = [];
        page.on("console", (m) => log.push(m.text()));
        await startGame(page, url + query);
        assert.equal(await page.evaluate(() => window.korvanRenderer), renderer);
        assert.ok(log.some((l) => l.includes(`Drawing with the ${renderer} backend`)),
                  `${renderer}: the game's log says so: ${log.join("\n")}`);
        assert.deepEqual(await page.evaluate(() => [canvas.width, canvas.height]), [1170, 2532]);
        // Two frames more, then what the page shows: the dark backdrop with
        // the menu's bright controls over it, the Play button among them.
        await page.waitForTimeout(300);
        const image = decodePng(await page.screenshot());
        assert.deepEqual([image.width, image.height], [1170, 2532]);
        const play = await page.evaluate(() => window.korvanLocate("Play"));
        const bright = (x0, y0, x1, y1) => {
          let n = 0, all = 0;
          for (let y = y0; y < y1; y += 3) {
            for (let x = x0; x < x1; x += 3) {
              ++all;
              if (Math.max(...image.at(x, y)) > 160) ++n;
            }
          }
          return n / all;
        };
        const px = Math.round(play.x * 3), py = Math.round(play.y * 3);
        const onPlay = bright(px - 150, py - 60, px + 150, py + 60);
        const whole = bright(0, 0, image.width, image.height);
        assert.ok(onPlay > 0.05, `${renderer}: the Play button is drawn (${onPlay.toFixed(3)} of it bright)`);
        assert.ok(whole > 0.002 && whole < 0.5, `${renderer}: a menu over a dark backdrop (${whole.toFixed(3)} bright)`);
        // The button's fill beside its caption is green: red and blue each
        // in their place.
        const [r, g, b] = image.at(px - 240, py);
        assert.ok(g > r + 40 && g > b + 40, `${renderer}: the Play button is green, not rgb(${r}, ${g}, ${b})`);
        await context.close();
        assert.deepEqual(errors, []);
      } finally {
        fs.rmSync(profile, { recursive: true, force: true });
      }
    }
  } finally {
    server.kill();
  }
});

test("without the isolation headers the page says why it cannot start", { timeout: 60000 }, async () => {
  const { server, url } = await startServer(["--no-isolation"]);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "korvan-browser-"));
  const errors = [];
  try {
    const { context, page } = await openBrowser(profile, errors);
    await page.goto(url);
    const problem = page.locator("#problem");
    await problem.waitFor({ state: "visible", timeout: 10000 });
    assert.match(await problem.textContent(), /not cross-origin isolated/);
    assert.match(await problem.textContent(), /Cross-Origin-Embedder-Policy: require-corp/);
    assert.equal(await page.evaluate(() => window.korvanState), "no-isolation");
    await context.close();
    assert.deepEqual(errors, []);
  } finally {
    await closeBrowsers();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});
