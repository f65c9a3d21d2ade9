// Opens every NAME.html in the given directories in headless Chromium and
// checks the chart against NAME.json beside it: no console error and no
// request for anything outside the page, the page's jobs, runs and budget
// steps equal to the document's (on a long schedule an even sample of them),
// one titled row per task, as many execution runs and deadline misses in the
// first view as the document holds, painted with at most a rectangle a pixel
// of a row, every budget line drawn in its server's colour, wheel zoom about the pointer, drag panning, titles and axis still
// in view after panning far right, and tooltips, zoomed in, on a job early and
// late in the schedule, a missed job and a request, and in a set with
// sections the waits drawn and, to the letter of NAME.json, the tooltip of a
// job in its wait (its blocking, who blocked it on which resource from when
// to when) and of a run at a priority not its own. Every page must show its
// first view within OPEN_MS of navigation and redraw after a wheel turn or a
// drag within REDRAW_MS (the median of some thirty, timed by the page from
// the event to the redrawn plot). Prints one line per page with what it
// checked, counted and timed, and fails when no page has a missed deadline
// (the miss count would prove nothing) or none a locking tooltip. With a screenshot directory, saves
// each page's first view there as NAME.png.
//
// Usage: node chart_test.js SCREENSHOT_DIR|"" PAGE_DIR...
"use strict";
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");

const OPEN_MS = 3000;
const REDRAW_MS = 50;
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
    waits: tasks.reduce((sum, t) => sum + t.jobs.reduce((n, j) => n + (j.waits ? j.waits.length : 0), 0), 0),
  };
}

const nextFrame = (page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
const chartState = (page) =>
  page.evaluate(() => {
    const s = window.plenvarChart;
    return { scale: s.scale, offsetX: s.offsetX, drawn: s.drawn, axisLabels: s.axisLabels,
             firstDrawMs: s.firstDrawMs, readyAtMs: s.readyAtMs, eventToDrawnMs: s.eventToDrawnMs };
  });

// Every job, run and budget step the page holds equals the document's, key
// by key and to the bit; past 500 of a kind in a task, an even sample and the
// last. Returns how many were compared.
async function checkData(page, schedule, check) {
  const kinds = [
    ["job", (t) => t.jobs,
     ["absoluteDeadline", "deadline", "finish", "outcome", "release", "releaseTick", "responseTime"]],
    ["run", (t) => t.runs, ["end", "endTick", "request", "start", "startTick"]],
    ["step", (t) => (t.budget ? t.budget.steps : []), ["level", "tick"]],
  ];
  let compared = 0;
  for (const [t, task] of schedule.tasks.entries()) {
    const counts = await page.evaluate((i) => window.plenvarChart.counts(i), t);
    for (const [kind, listOf, keys] of kinds) {
      const list = listOf(task);
      check(counts[kind + "s"] === list.length,
            `${task.name}: the page has ${counts[kind + "s"]} ${kind}s, NAME.json ${list.length}`);
      const stride = Math.max(1, Math.floor(list.length / 500));
      const picked = list.map((_, i) => i).filter((i) => i % stride === 0 || i === list.length - 1);
      const got = await page.evaluate((i, k, indices) => indices.map((j) => window.plenvarChart[k](i, j)),
                                      t, kind, picked);
      const wrong = picked.findIndex((i, n) => keys.some((key) => got[n][key] !== list[i][key]));
      check(wrong < 0, wrong < 0 ? "" : `${task.name} ${kind} ${picked[wrong]}: the page has ` +
                                        `${JSON.stringify(got[wrong])}, NAME.json ${JSON.stringify(list[picked[wrong]])}`);
      compared += picked.length;
    }
  }
  return compared;
}

// In a set with sections, the lines a job's tooltip adds at clock, as
// NAME.json gives them: its blocking, each wait, and what its run held then
// and at which priority, when it ran at clock (times on the exact clock).
function lockingLines(schedule, task, job, clock) {
  if (job.blocking === undefined) return [];
  const lines = [`blocking ${fixed1(job.blocking)}`];
  for (const wait of job.waits) {
    lines.push(`blocked by ${wait.blocker} on ${wait.resource} from ${fixed1(wait.start)} to ${fixed1(wait.end)} ` +
               `(${fixed1(wait.end - wait.start)})`);
  }
  const held = task.runs.flatMap((r) => r.held).find((h) => h.startTick / 10 <= clock && clock < h.endTick / 10);
  if (held && (held.resource !== null || held.priority !== task.priority)) {
    const kind = schedule.protocol === "srp" ? "ceiling" : "inherited";
    lines.push((held.resource === null ? "runs" : `holds ${held.resource}`) +
               (held.priority === task.priority ? "" : ` at ${kind} priority ${held.priority} (own ${task.priority})`));
  }
  return lines;
}

// The tooltip of a job at clock, as NAME.json gives its times.
function jobTooltip(schedule, task, index, clock) {
  const job = task.jobs[index];
  const next = index + 1 < task.jobs.length ? task.jobs[index + 1].releaseTick : Infinity;
  const run = task.runs.find((r) => r.endTick > job.releaseTick);
  const start = !run || run.startTick >= next ? "-" : fixed1(run.startTick < job.releaseTick ? job.release : run.start);
  const time = (value) => (value === null ? "-" : fixed1(value));
  return [
    `${task.name} job ${index + 1}`,
    `release ${time(job.release)}`,
    `start ${start}`,
    `finish ${time(job.finish)}`,
    `response time ${time(job.responseTime)}`,
    ...(task.deadline < task.period ? [`due ${time(job.absoluteDeadline)}`] : []),
    ...(job.outcome === "missed" ? [`deadline ${time(job.deadline)}`] : []),
    `outcome ${job.outcome}`,
    ...lockingLines(schedule, task, job, clock),
  ].join("\n");
}

// Shows 40 time units about clock, or the whole schedule if it is shorter.
async function zoomTo(page, schedule, clock) {
  const half = Math.min(20, schedule.horizon / 2);
  const from = Math.min(Math.max(clock - half, 0), schedule.horizon - 2 * half);
  await page.evaluate((a, b) => window.plenvarChart.show(a, b), from, from + 2 * half);
}

// Wheel turns in and out and drags at each zoom, each timed by the page from
// the event to the redrawn plot; their times in milliseconds.
async function timeRedraws(page, box) {
  const times = [];
  const at = { x: box.left + box.width * 0.6, y: box.top + 100 };
  const record = async () => {
    await nextFrame(page);
    times.push((await chartState(page)).eventToDrawnMs);
  };
  const timedDrag = async () => {
    await page.mouse.down();
    for (let i = 1; i <= 4; ++i) {
      await page.mouse.move(at.x - 60 * i, at.y);
      await record();
    }
    await page.mouse.up();
    await page.mouse.move(at.x, at.y);
  };
  await page.mouse.move(at.x, at.y);
  await timedDrag();
  for (const deltaY of [-300, 300]) {
    for (let i = 0; i < 8; ++i) {
      await page.mouse.wheel({ deltaY });
      await record();
    }
    await timedDrag();
  }
  return times;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// For each budget row, how many pixels of its band in the plot are in the
// server's colour (within a little, for antialiasing), against the plot's width.
async function budgetLinePixels(page) {
  return page.evaluate(() => {
    const plot = document.getElementById("plot");
    const box = plot.getBoundingClientRect();
    const ratio = plot.width / box.width;
    return [...document.querySelectorAll("[data-budget-row]")].map((title) => {
      const band = title.getBoundingClientRect();
      const color = getComputedStyle(document.querySelector(`[data-row="${title.dataset.budgetRow}"] .swatch`))
        .backgroundColor.match(/\d+/g).map(Number);
      const pixels = plot.getContext("2d").getImageData(0, Math.round((band.top - box.top) * ratio),
                                                        plot.width, Math.round(band.height * ratio)).data;
      let count = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        if (color.every((c, k) => Math.abs(pixels[i + k] - c) <= 40)) count += 1;
      }
      return { name: title.dataset.budgetRow, pixels: count / ratio, width: box.width };
    });
  });
}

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
  check(state.readyAtMs <= OPEN_MS,
        `the first view was shown ${state.readyAtMs.toFixed(0)} ms after navigation, over ${OPEN_MS} ms`);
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
  const box = await plotBox(page);
  check(state.drawn.rects <= schedule.tasks.length * box.width,
        `${state.drawn.rects} rectangles painted for the runs, more than one a pixel of ${schedule.tasks.length} rows`);
  check(state.drawn.misses === want.misses, `${state.drawn.misses} misses drawn, expected ${want.misses}`);
  check(state.drawn.deadlines === want.deadlines, `${state.drawn.deadlines} deadlines drawn, expected ${want.deadlines}`);
  check(state.drawn.waits === want.waits, `${state.drawn.waits} waits drawn, expected ${want.waits}`);
  done.push(`${await checkData(page, schedule, check)} jobs, runs and steps equal to NAME.json's`);
  done.push(`${state.drawn.rows} rows, ${state.drawn.runs} runs (${state.drawn.rects} rectangles), ` +
            `${state.drawn.misses} misses, ${state.drawn.deadlines} deadlines, ${state.drawn.waits} waits drawn ` +
            `(NAME.json: ${schedule.tasks.length}, ${want.runs}, ${want.misses}, ${want.deadlines}, ${want.waits})`);
  const budgets = await budgetLinePixels(page);
  for (const budget of budgets) {
    check(budget.pixels >= budget.width / 2, `${budget.name}'s budget line has ${budget.pixels} pixels of its colour ` +
                                             `in its row, fewer than half the plot's width ${budget.width}`);
  }
  if (budgets.length > 0) done.push(`${budgets.length} budget lines drawn`);
  const legend = await page.$eval("#legend", (element) => element.textContent);
  const policy = schedule.policy === "rm" ? "" : `policy ${schedule.policy}`;
  check(legend.includes(policy) && (schedule.policy !== "rm" || !legend.includes("policy")),
        `the legend ${JSON.stringify(legend)} does not name the policy ${schedule.policy} as it should`);

  // Tooltips, zoomed in: the first and a late finished job, a missed job, a request.
  const periodic = schedule.tasks.findIndex((t) => t.kind === "periodic" && t.jobs.some((j) => j.outcome === "met"));
  if (periodic >= 0) {
    const task = schedule.tasks[periodic];
    const first = task.jobs.findIndex((j) => j.outcome === "met");
    const later = task.jobs.findIndex((j) => j.outcome === "met" && j.release >= schedule.horizon * 0.9);
    for (const index of later >= 0 ? [first, later] : [first]) {
      const job = task.jobs[index];
      await zoomTo(page, schedule, job.release);
      const clock = (job.release + job.finish) / 2;
      const text = await tooltipAt(page, periodic, clock, 40);
      const want = jobTooltip(schedule, task, index, clock);
      check(text === want, `tooltip of ${task.name}'s job ${index + 1} reads ${JSON.stringify(text)}, ` +
                           `expected ${JSON.stringify(want)}`);
      done.push(`tooltip of ${task.name}'s job ${index + 1} at ${fixed1(job.release)}`);
    }
  }
  const late = schedule.tasks.findIndex((t) => t.jobs.some((j) => j.outcome === "missed"));
  if (late >= 0) {
    const job = schedule.tasks[late].jobs.find((j) => j.outcome === "missed");
    await zoomTo(page, schedule, job.release);
    const text = await tooltipAt(page, late, job.release + 0.05, 40);
    check(text.includes("outcome missed") && text.includes(`deadline ${fixed1(job.deadline)}`),
          `tooltip of ${schedule.tasks[late].name}'s first missed job reads ${JSON.stringify(text)}`);
    done.push(`missed-job tooltip of ${schedule.tasks[late].name}`);
  }
  // In a set with sections, the tooltip of the first job that waited, in the
  // middle of its first wait, and of the first run at a priority not its
  // task's own, in the middle of that stretch.
  let lockingTips = 0;
  const waited = schedule.tasks.findIndex((t) => t.jobs.some((j) => j.waits && j.waits.length > 0));
  if (waited >= 0) {
    const task = schedule.tasks[waited];
    const index = task.jobs.findIndex((j) => j.waits.length > 0);
    const wait = task.jobs[index].waits[0];
    const clock = (wait.start + wait.end) / 2;
    await zoomTo(page, schedule, clock);
    const text = await tooltipAt(page, waited, clock, 40);
    const want = jobTooltip(schedule, task, index, clock);
    check(text === want, `tooltip of ${task.name}'s job ${index + 1} in its wait reads ${JSON.stringify(text)}, ` +
                         `expected ${JSON.stringify(want)}`);
    done.push(`wait tooltip of ${task.name}'s job ${index + 1} (${wait.blocker} on ${wait.resource})`);
    lockingTips += 1;
  }
  const raised = schedule.tasks.findIndex((t) => t.runs.some((r) => r.held && r.held.some((h) => h.priority !== t.priority)));
  if (raised >= 0) {
    const task = schedule.tasks[raised];
    const held = task.runs.flatMap((r) => r.held).find((h) => h.priority !== task.priority);
    const clock = (held.startTick + held.endTick) / 20;
    const index = task.jobs.reduce((last, j, i) => (j.releaseTick <= held.startTick ? i : last), -1);
    await zoomTo(page, schedule, clock);
    const text = await tooltipAt(page, raised, clock, 40);
    const want = jobTooltip(schedule, task, index, clock);
    check(text === want, `tooltip of ${task.name}'s run at priority ${held.priority} reads ${JSON.stringify(text)}, ` +
                         `expected ${JSON.stringify(want)}`);
    done.push(`held-run tooltip of ${task.name} at priority ${held.priority}`);
    lockingTips += 1;
  }
  const server = schedule.tasks.findIndex((t) => t.requests.length > 0);
  if (server >= 0) {
    const request = schedule.tasks[server].requests[0];
    await zoomTo(page, schedule, request.arrival);
    const text = await tooltipAt(page, server, request.arrival, 20);
    check(text.includes(`arrival ${fixed1(request.arrival)}`) && text.includes(`outcome ${request.outcome}`),
          `tooltip of ${schedule.tasks[server].name}'s first request reads ${JSON.stringify(text)}`);
    done.push(`request tooltip of ${schedule.tasks[server].name}`);
  }

  // A double click shows the whole schedule again; a wheel turn zooms in
  // about the pointer: the time under it stays put.
  const pointer = { x: box.left + box.width * 0.3, y: box.top + 20 };
  await page.mouse.click(pointer.x, pointer.y, { clickCount: 2 });
  await nextFrame(page);
  state = await chartState(page);
  check(state.drawn.runs === want.runs,
        `after a double click ${state.drawn.runs} runs are in view, expected ${want.runs}`);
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
  // Until a drag moves the view no further: the end is in view.
  for (let i = 0, before = NaN; i < 40; ++i) {
    await drag(page, { x: box.left + box.width - 10, y: pointer.y }, -(box.width - 20), 0);
    const offset = (await chartState(page)).offsetX;
    if (offset === before) break;
    before = offset;
  }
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

  await page.mouse.click(pointer.x, pointer.y, { clickCount: 2 });
  const times = await timeRedraws(page, box);
  check(median(times) <= REDRAW_MS, `a wheel turn or a drag took ${median(times).toFixed(1)} ms to redraw (median), ` +
                                    `over ${REDRAW_MS} ms`);
  done.push(`${times.length} wheel turns and drag steps redrawn in ${median(times).toFixed(1)} ms ` +
            `(median; most ${Math.max(...times).toFixed(1)} ms)`);

  check(problems.length === 0, `console errors or requests: ${problems.join("; ")}`);
  done.push(`${problems.length} console errors or requests`);
  console.log(`${name}: ${opened}; checked ${done.join(", ")}`);
  await page.close();
  return { misses: want.misses, lockingTips };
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
    let misses = 0, lockingTips = 0;
    for (const page of pages) {
      const checked = await checkPage(browser, page, screenshots, (m) => failures.push(m));
      misses += checked.misses;
      lockingTips += checked.lockingTips;
    }
    if (misses === 0) failures.push("no page has a missed deadline, so the miss count checks nothing");
    if (lockingTips === 0) failures.push("no page has a wait or a run at another priority, so no locking tooltip was checked");
  } finally {
    await browser.close();
  }
  for (const failure of failures) console.log("FAILED: " + failure);
  console.log(failures.length === 0 ? `PASSED: ${pages.length} pages` : `${failures.length} failures`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => { console.log("FAILED: " + error.stack); process.exit(1); });
