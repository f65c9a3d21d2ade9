// Opens every NAME.html in the given directories in headless Chromium and
// checks the chart against NAME.json beside it: no console error and no
// request for anything outside the page, one titled row per task, as many
// execution runs and deadline misses drawn as the document holds, wheel zoom
// about the pointer, drag panning, titles and axis still in view after panning
// far right, and tooltips on a job, a missed job and a request. Prints one line
// per page with what it checked and counted, and fails when no page has a
// missed deadline (the miss count would prove nothing). With a screenshot
// directory, saves each page's first view there as NAME.png.
//
// Usage: node chart_test.js SCREENSHOT_DIR|"" PAGE_DIR...
"use strict";
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");

const PREFIX = { periodic: "T", simple_sporadic_server: "SS", deferrable_server: "DS", pooling_server: "PS" };

// One decimal as C's printf("%.1f"): an exact tie goes to even.
function fixed1(value) {
  const tenths = value * 10;
  if (Math.abs(tenths - Math.trunc(tenths)) === 0.5) {
    const even = Math.floor(tenths) % 2 === 0 ? Math.floor(tenths) : Math.ceil(tenths);
    return (even / 10).toFixed(1);
  }
  return value.toFixed(1);
}

function expected(schedule) {
  const tasks = schedule.tasks;
  return {
    titles: tasks.map((t) => `${PREFIX[t.kind]}(${t.period}, ${fixed1(t.computation)})`),
    runs: tasks.reduce((sum, t) => sum + t.runs.length, 0),
    misses: tasks.reduce((sum, t) => sum + t.jobs.filter((j) => j.outcome === "missed").length, 0),
    deadlines: tasks.reduce((sum, t) => sum + (t.deadline < t.period ? t.jobs.length : 0), 0),
  };
}

const nextFrame = (page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
const chartState = (page) =>
  page.evaluate(() => {
    const s = window.plenvarChart;
    return { scale: s.scale, offsetX: s.offsetX, drawn: s.drawn, axisLabels: s.axisLabels,
             firstDrawMs: s.firstDrawMs, readyAtMs: s.readyAtMs };
  });

async function plotBox(page) {
  return page.evaluate(() => {
    const box = document.getElementById("plot").getBoundingClientRect();
    return { left: box.left, top: box.top, width: box.width, height: box.height };
  });
}

async function drag(page, from, dx, dy) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx / 2, from.y + dy / 2, { steps: 4 });
  await page.mouse.move(from.x + dx, from.y + dy, { steps: 4 });
  await page.mouse.up();
  await nextFrame(page);
}

async function tooltipAt(page, taskIndex, clock, fromTop) {
  const point = await page.evaluate((i, c, y) => window.plenvarChart.pointOf(i, c, y), taskIndex, clock, fromTop);
  await page.mouse.move(point.x, point.y);
  return page.evaluate(() => {
    const tip = document.getElementById("tooltip");
    return getComputedStyle(tip).display === "none" ? "" : tip.innerText;
  });
}

async function checkPage(browser, file, screenshots, fail) {
  const name = path.basename(file, ".html");
  const schedule = JSON.parse(fs.readFileSync(file.replace(/\.html$/, ".json"), "utf8"));
  const want = expected(schedule);
  const check = (ok, message) => { if (!ok) fail(`${name}: ${message}`); };
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1500 });
  const problems = [];
  page.on("console", (message) => { if (message.type() === "error") problems.push(message.text()); });
  page.on("pageerror", (error) => problems.push(error.message));
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    if (request.url().startsWith("file:") && request.url().endsWith(path.basename(file))) return request.continue();
    problems.push(`the page asked for ${request.url()}`);
    request.abort();
  });

  const started = Date.now();
  await page.goto("file://" + path.resolve(file));
  await page.waitForFunction(() => window.plenvarChart && window.plenvarChart.ready, { timeout: 20000 });
  const loadMs = Date.now() - started;
  let state = await chartState(page);
  const opened = `${fs.statSync(file).size} bytes, shown ${state.readyAtMs.toFixed(0)} ms after navigation began ` +
                 `(first draw ${state.firstDrawMs.toFixed(0)} ms), ${loadMs} ms from the test's request`;
  const done = [];
  if (screenshots) {
    const bottom = await page.evaluate(() => document.getElementById("chart").getBoundingClientRect().bottom);
    await page.screenshot({ path: path.join(screenshots, name + ".png"),
                            clip: { x: 0, y: 0, width: 1400, height: Math.ceil(bottom) + 8 }, captureBeyondViewport: false });
  }

  const titles = await page.$$eval("[data-row]", (rows) => rows.map((row) => row.querySelector(".label").textContent));
  check(JSON.stringify(titles) === JSON.stringify(want.titles),
        `row titles ${JSON.stringify(titles)}, expected ${JSON.stringify(want.titles)}`);
  check(state.drawn.rows === schedule.tasks.length, `${state.drawn.rows} rows drawn, expected ${schedule.tasks.length}`);
  check(state.drawn.runs === want.runs, `${state.drawn.runs} runs drawn, expected ${want.runs}`);
  check(state.drawn.misses === want.misses, `${state.drawn.misses} misses drawn, expected ${want.misses}`);
  check(state.drawn.deadlines === want.deadlines, `${state.drawn.deadlines} deadlines drawn, expected ${want.deadlines}`);
  done.push(`${state.drawn.rows} rows, ${state.drawn.runs} runs, ${state.drawn.misses} misses, ` +
            `${state.drawn.deadlines} deadlines drawn ` +
            `(NAME.json: ${schedule.tasks.length}, ${want.runs}, ${want.misses}, ${want.deadlines})`);
  const legend = await page.$eval("#legend", (element) => element.textContent);
  const policy = schedule.policy === "rm" ? "" : `policy ${schedule.policy}`;
  check(legend.includes(policy) && (schedule.policy !== "rm" || !legend.includes("policy")),
        `the legend ${JSON.stringify(legend)} does not name the policy ${schedule.policy} as it should`);

  // Tooltips, in the first view: a finished job, a missed job, a request.
  const periodic = schedule.tasks.findIndex((t) => t.kind === "periodic" && t.jobs.some((j) => j.outcome === "met"));
  if (periodic >= 0) {
    const job = schedule.tasks[periodic].jobs.find((j) => j.outcome === "met");
    const text = await tooltipAt(page, periodic, (job.release + job.finish) / 2, 40);
    const task = schedule.tasks[periodic];
    const due = task.deadline < task.period ? `due ${fixed1(job.absoluteDeadline)}` : "release";
    check(text.includes(`release ${fixed1(job.release)}`) && text.includes(`response time ${fixed1(job.responseTime)}`) &&
          text.includes(due),
          `tooltip of ${schedule.tasks[periodic].name}'s first finished job reads ${JSON.stringify(text)}`);
    done.push(`job tooltip of ${schedule.tasks[periodic].name}`);
  }
  const late = schedule.tasks.findIndex((t) => t.jobs.some((j) => j.outcome === "missed"));
  if (late >= 0) {
    const job = schedule.tasks[late].jobs.find((j) => j.outcome === "missed");
    const text = await tooltipAt(page, late, job.release + 0.05, 40);
    check(text.includes("outcome missed") && text.includes(`deadline ${fixed1(job.deadline)}`),
          `tooltip of ${schedule.tasks[late].name}'s first missed job reads ${JSON.stringify(text)}`);
    done.push(`missed-job tooltip of ${schedule.tasks[late].name}`);
  }
  const server = schedule.tasks.findIndex((t) => t.requests.length > 0);
  if (server >= 0) {
    const request = schedule.tasks[server].requests[0];
    const text = await tooltipAt(page, server, request.arrival, 20);
    check(text.includes(`arrival ${fixed1(request.arrival)}`) && text.includes(`outcome ${request.outcome}`),
          `tooltip of ${schedule.tasks[server].name}'s first request reads ${JSON.stringify(text)}`);
    done.push(`request tooltip of ${schedule.tasks[server].name}`);
  }

  // A wheel turn zooms in about the pointer: the time under it stays put.
  const box = await plotBox(page);
  const pointer = { x: box.left + box.width * 0.3, y: box.top + 20 };
  const timeAt = (s) => (pointer.x - box.left + s.offsetX) / s.scale;
  await page.mouse.move(pointer.x, pointer.y);
  state = await chartState(page);
  await page.mouse.wheel({ deltaY: -600 });
  await nextFrame(page);
  const zoomed = await chartState(page);
  check(zoomed.scale > state.scale * 2, `the wheel left the scale at ${zoomed.scale} (was ${state.scale})`);
  check(Math.abs(timeAt(zoomed) - timeAt(state)) < 1e-6 * schedule.horizon + 1e-9,
        `the time under the pointer moved from ${timeAt(state)} to ${timeAt(zoomed)}`);
  done.push(`wheel zoom ${state.scale.toPrecision(3)} -> ${zoomed.scale.toPrecision(3)} px/unit`);

  // A drag to the left pans to the right by as much.
  await drag(page, pointer, -200, 0);
  const panned = await chartState(page);
  check(Math.abs(panned.offsetX - zoomed.offsetX - 200) < 1, `a 200-pixel drag moved the view from ${zoomed.offsetX} to ${panned.offsetX}`);
  done.push(`drag pan offset ${zoomed.offsetX.toFixed(0)} -> ${panned.offsetX.toFixed(0)} px`);

  // Far right: the titles and the axis stay where they were, the axis shows the end.
  for (let i = 0; i < 40; ++i) await drag(page, { x: box.left + box.width - 10, y: pointer.y }, -(box.width - 20), 0);
  state = await chartState(page);
  const inView = await page.evaluate(() => {
    const inside = (element) => {
      const r = element.getBoundingClientRect();
      return r.width > 0 && r.left >= 0 && r.right <= window.innerWidth && r.top >= 0 && r.bottom <= window.innerHeight;
    };
    return { titles: [...document.querySelectorAll("[data-row]")].every(inside), axis: inside(document.getElementById("axis")) };
  });
  check(inView.titles, "a row title left the window after panning far right");
  check(inView.axis, "the time axis left the window after panning far right");
  const last = Number(state.axisLabels[state.axisLabels.length - 1]);
  check(state.axisLabels.length > 0 && last > schedule.horizon * 0.9,
        `after panning far right the axis reads ${JSON.stringify(state.axisLabels)}, not the end ${schedule.horizon}`);
  done.push(`titles and axis in view at ${last} of ${schedule.horizon}`);

  check(problems.length === 0, `console errors or requests: ${problems.join("; ")}`);
  done.push(`${problems.length} console errors or requests`);
  console.log(`${name}: ${opened}; checked ${done.join(", ")}`);
  await page.close();
  return want.misses;
}

async function main() {
  const [screenshots, ...directories] = process.argv.slice(2);
  const pages = directories.flatMap((d) =>
    fs.readdirSync(d).filter((f) => f.endsWith(".html")).sort().map((f) => path.join(d, f)));
  if (pages.length === 0) throw new Error(`no NAME.html in ${directories.join(", ")}`);
  const failures = [];
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
  try {
    let misses = 0;
  for (const page of pages) misses += await checkPage(browser, page, screenshots, (m) => failures.push(m));
  if (misses === 0) failures.push("no page has a missed deadline, so the miss count checks nothing");
  } finally {
    await browser.close();
  }
  for (const failure of failures) console.log("FAILED: " + failure);
  console.log(failures.length === 0 ? `PASSED: ${pages.length} pages` : `${failures.length} failures`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => { console.log("FAILED: " + error.stack); process.exit(1); });
