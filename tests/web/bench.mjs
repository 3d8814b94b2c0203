// Browser figures of the web build (scripts/web.sh bench): page load to the
// menu's first frame, each frame's work over 60 s of play, the download's
// size gzipped, and the wasm heap. Prints one JSON object.
//
// KORVAN_WEB_BUILD  the folder of korvan.js and the page (build/web)
// KORVAN_WEB_SECONDS  how long to play (60)
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const buildDir = process.env.KORVAN_WEB_BUILD || path.join(root, "build/web");
const seconds = Number(process.env.KORVAN_WEB_SECONDS || 60);
const args = ["--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--ignore-gpu-blocklist"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");

const server = spawn("python3", [path.join(root, "web/serve.py"), "--port", "0", "--dir", buildDir],
                     { stdio: ["ignore", "pipe", "inherit"] });
const url = await new Promise((resolve) => server.stdout.on("data", (c) => {
  const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(c.toString());
  if (m) resolve(`http://127.0.0.1:${m[1]}/`);
}));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "korvan-bench-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: execFileSync("sh", ["-c", "command -v chromium"]).toString().trim(),
  headless: true, args, viewport: { width: 390, height: 844 }, deviceScaleFactor: Number(process.env.KORVAN_WEB_DPR || 3),
  hasTouch: true, isMobile: true,
});
const page = context.pages()[0];
const dump = () => page.evaluate(() => window.korvanDump());
try {
  await page.goto(url);
  await page.waitForFunction(() => window.korvanState === "ready", null, { timeout: 30000, polling: 5 });
  const ready = await page.evaluate(() => performance.now());
  await page.tap("#start");
  // The splash gives way to the menu after 3.5 s, or at once on a tap, as a
  // player in a hurry does.
  await page.waitForFunction(() => { try { return window.korvanDump().scene === 0; } catch (e) { return false; } },
                             null, { timeout: 30000, polling: 5 });
  await page.touchscreen.tap(195, 422);
  await page.waitForFunction(() => window.korvanDump().scene === 1, null, { timeout: 30000, polling: 5 });
  const menu = await page.evaluate(() => performance.now());
  const started = await page.evaluate(() => window.korvanStartedAt);

  const play = await page.evaluate(() => window.korvanLocate("Play"));
  await page.evaluate(() => { window.korvanFrameTimes = []; });
  await page.touchscreen.tap(play.x, play.y);
  const end = Date.now() + seconds * 1000;
  let turn = "ArrowLeft";
  while (Date.now() < end) {
    await page.keyboard.down(turn);
    await page.keyboard.down("Space");
    await page.waitForTimeout(700);
    await page.keyboard.up("Space");
    await page.keyboard.up(turn);
    turn = turn === "ArrowLeft" ? "ArrowRight" : "ArrowLeft";
    const d = await dump();
    // A run that ends starts again: skip the revive, save, play.
    for (const name of ["Skip", "Save", "Play"]) {
      if (d.buttons[name] && d.buttons[name].shown) {
        const at = await page.evaluate((n) => window.korvanLocate(n), name);
        if (at) await page.touchscreen.tap(at.x, at.y);
        break;
      }
    }
  }
  const times = (await page.evaluate(() => window.korvanFrameTimes)).sort((a, b) => a - b);
  const q = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))];
  const heap = await page.evaluate(() => window.Module.HEAP8.length);
  const files = ["korvan.js", "korvan.wasm", "korvan.data", "korvan.worker.js", "index.html",
                 "korvan-page.js", "korvan-page.css"];
  let raw = 0, gz = 0;
  for (const f of files) {
    const bytes = fs.readFileSync(path.join(buildDir, f));
    raw += bytes.length;
    gz += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  console.log(JSON.stringify({
    page_load_to_ready_ms: Math.round(ready),
    page_load_to_menu_ms: Math.round(menu),
    tap_to_menu_ms: Math.round(menu - started),
    frames: times.length,
    frame_work_ms: { p50: q(0.5), p99: q(0.99), max: times[times.length - 1] },
    download_bytes: raw,
    download_gzip_bytes: gz,
    wasm_heap_bytes: heap,
  }, null, 1));
} finally {
  await context.close();
  server.kill();
  fs.rmSync(profile, { recursive: true, force: true });
}
