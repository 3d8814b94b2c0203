// Browser figures of the web build (scripts/web.sh bench): page load to the
// menu's first frame, each frame's work over 60 s of play and the WebGL
// read-backs in it, the download's size gzipped, and the wasm heap; for each
// backend the page can draw with. Prints a markdown table and the aim lines
// scripts/bench.sh puts on the benchmark page.
//
// KORVAN_WEB_BUILD  the folder of korvan.js and the page (build/web)
// KORVAN_WEB_SECONDS  how long to play (60)
// KORVAN_WEB_RENDERERS  the backends, in order (gpu,cpu)
// KORVAN_WEB_DPR  the device pixel ratio (3)
// KORVAN_WEB_JSON  a file for the figures as JSON (none when unset)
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
const dpr = Number(process.env.KORVAN_WEB_DPR || 3);
const renderers = (process.env.KORVAN_WEB_RENDERERS || "gpu,cpu").split(",").filter(Boolean);
const args = ["--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--ignore-gpu-blocklist"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");

// Counted in the page before the game loads: the calls that wait for the
// GPU process to answer, and the time spent in them.
function countWaits() {
  window.korvanWaits = { readPixels: [0, 0], checkFramebufferStatus: [0, 0] };
  for (const name of Object.keys(window.korvanWaits)) {
    const call = WebGL2RenderingContext.prototype[name];
    WebGL2RenderingContext.prototype[name] = function (...a) {
      const t = performance.now();
      try {
        return call.apply(this, a);
      } finally {
        if (window.korvanFrameTimes) {
          window.korvanWaits[name][0] += 1;
          window.korvanWaits[name][1] += performance.now() - t;
        }
      }
    };
  }
}

async function measure(url, renderer) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "korvan-bench-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: execFileSync("sh", ["-c", "command -v chromium"]).toString().trim(),
    headless: true, args, viewport: { width: 390, height: 844 }, deviceScaleFactor: dpr,
    hasTouch: true, isMobile: true,
  });
  const page = context.pages()[0];
  await page.addInitScript(countWaits);
  const dump = () => page.evaluate(() => window.korvanDump());
  try {
    await page.goto(`${url}?renderer=${renderer}`);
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
    return {
      renderer: await page.evaluate(() => window.korvanRenderer),
      page_default: await page.evaluate(() => window.korvanDefaultRenderer()),
      canvas: await page.evaluate(() => `${window.Module.canvas.width}x${window.Module.canvas.height}`),
      page_load_to_ready_ms: ready,
      page_load_to_menu_ms: menu,
      tap_to_menu_ms: menu - started,
      frames: times.length,
      frame_work_ms: { p50: q(0.5), p99: q(0.99), max: times[times.length - 1] },
      waits: await page.evaluate(() => window.korvanWaits),
      wasm_heap_bytes: await page.evaluate(() => window.Module.HEAP8.length),
    };
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const server = spawn("python3", [path.join(root, "web/serve.py"), "--port", "0", "--dir", buildDir],
                     { stdio: ["ignore", "pipe", "inherit"] });
const url = await new Promise((resolve) => server.stdout.on("data", (c) => {
  const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(c.toString());
  if (m) resolve(`http://127.0.0.1:${m[1]}/`);
}));
// Chromium's GPU process draws in software on the same cores: a busy
// machine moves these figures a lot.
const load = os.loadavg().map((v) => v.toFixed(2)).join(" ");
const runs = [];
try {
  for (const r of renderers) runs.push(await measure(url, r));
} finally {
  server.kill();
}

const files = ["korvan.js", "korvan.wasm", "korvan.data", "korvan.worker.js", "index.html",
               "korvan-page.js", "korvan-page.css"];
const sizes = {};
let raw = 0, gz = 0;
for (const f of files) {
  const bytes = fs.readFileSync(path.join(buildDir, f));
  const packed = zlib.gzipSync(bytes, { level: 9 }).length;
  sizes[f] = [bytes.length, packed];
  raw += bytes.length;
  gz += packed;
}

// The CJK fallback font is not part of the first download.
const cjk = "fonts/korvan-cjk.otf";
let later = null;
if (fs.existsSync(path.join(buildDir, cjk))) {
  const bytes = fs.readFileSync(path.join(buildDir, cjk));
  later = [cjk, bytes.length, zlib.gzipSync(bytes, { level: 9 }).length];
}

const s = (ms) => (ms / 1000).toFixed(2) + " s";
const ms = (v) => v.toFixed(2);
const mb = (b) => (b / 1e6).toFixed(2) + " MB";
const row = (what, f) => `| ${what} | ${runs.map(f).join(" | ")} |`;
const lines = [
  `| at DPR ${dpr}, 390x844 CSS pixels | ${runs.map((r) => `\`?renderer=${r.renderer}\`${r.renderer === r.page_default ? " (the page's choice here)" : ""}`).join(" | ")} |`,
  `|---|${runs.map(() => "---").join("|")}|`,
  row("canvas", (r) => r.canvas),
  row("page load to the page's start button", (r) => s(r.page_load_to_ready_ms)),
  row("page load to the menu's first frame", (r) => s(r.page_load_to_menu_ms)),
  row(`frames in ${seconds} s of play (per second)`, (r) => `${r.frames.toLocaleString("en")} (${(r.frames / seconds).toFixed(0)} fps)`),
  row("frame work p50 / p99 / max", (r) => `${ms(r.frame_work_ms.p50)} / ${ms(r.frame_work_ms.p99)} / ${ms(r.frame_work_ms.max)} ms`),
  row("WebGL read-backs in them (calls, time)", (r) => `${r.waits.readPixels[0]}, ${Math.round(r.waits.readPixels[1])} ms`),
  row("framebuffer checks in them (calls, time)", (r) => `${r.waits.checkFramebufferStatus[0]}, ${Math.round(r.waits.checkFramebufferStatus[1])} ms`),
  row("wasm heap", (r) => `${Math.round(r.wasm_heap_bytes / 1048576)} MiB`),
  "",
  `Load average at the start: ${load} (${os.cpus().length} cores).`,
  "",
  `Download: ${mb(gz)} gzipped (${mb(raw)} raw); ` +
    ["korvan.wasm", "korvan.data", "korvan.js"].map((f) => `${f} ${mb(sizes[f][1])}`).join(", ") + "." +
    (later ? ` Fetched only when a text needs it: ${later[0]} ${mb(later[2])} gzipped (${mb(later[1])} raw), ` +
             `${mb(gz + later[2])} in all.` : ""),
  "",
];
const verdict = (ok) => (ok ? "met" : "missed");
for (const r of runs) {
  const tag = `DPR ${dpr}, ${r.renderer}`;
  lines.push(`aim: page load to the menu's first frame (${tag}) | <= 2 s | ${s(r.page_load_to_menu_ms)} | ${verdict(r.page_load_to_menu_ms <= 2000)}`);
  lines.push(`aim: browser frame work p99 in ${seconds} s of play (${tag}) | <= 4 ms | ${ms(r.frame_work_ms.p99)} ms | ${verdict(r.frame_work_ms.p99 <= 4)}`);
}
lines.push(`aim: browser download, gzipped | <= 4 MB | ${mb(gz)} | ${verdict(gz <= 4e6)}`);
if (later) {
  const all = gz + later[2];
  lines.push(`aim: browser download with the CJK font, gzipped | <= 4 MB | ${mb(all)} | ${verdict(all <= 4e6)}`);
}
const heap = Math.max(...runs.map((r) => r.wasm_heap_bytes));
lines.push(`aim: wasm heap (${runs.map((r) => r.renderer).join(", ")}) | <= 128 MB | ${Math.round(heap / 1048576)} MiB | ${verdict(heap <= 128 * 1048576)}`);
console.log(lines.join("\n"));
if (process.env.KORVAN_WEB_JSON) {
  fs.writeFileSync(process.env.KORVAN_WEB_JSON, JSON.stringify({ runs, sizes, download_bytes: raw, download_gzip_bytes: gz }, null, 1));
}
if (runs.length === 0) process.exit(1);
