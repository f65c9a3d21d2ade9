// The browser build as a user meets it, in headless Chromium: the page opened
// from disk runs every set of SCRATCH_DIR and gives the native program's
// standard output and NAME.json byte for byte; then an example is picked, a
// number edited (the verdict changes), an error followed to its line, pip
// and pcp not offered under edf, the
// page's address opened in a fresh page (the same schedule), and no console
// error or request outside the page occurs; the page with its script is at
// most 1 MB compressed. Prints the timings, which it does not judge (a
// shared machine only adds time; scripts/bench sets the simulation against
// the native one): the demo's run and draw, and the simulation of
// bench/h10000_20.in.
//
// Usage: node web_test.js PAGE_DIR SCRATCH_DIR SCREENSHOT_DIR|""
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const puppeteer = require("puppeteer-core");

const [pageDir, scratch, screenshots] = process.argv.slice(2);
const failures = [];
const check = (ok, message) => { if (!ok) failures.push(message); };

// The first line where two texts differ, for a message.
function firstDifference(a, b) {
  const x = a.split("\n"), y = b.split("\n");
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    if (x[i] !== y[i]) return `line ${i + 1}: ${JSON.stringify(x[i])} against ${JSON.stringify(y[i])}`;
  }
  return "none";
}

async function openPage(browser, url, problems) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  page.on("console", (message) => { if (message.type() === "error") problems.push(message.text()); });
  page.on("pageerror", (error) => problems.push(error.message));
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    const url = request.url();
    if (url.startsWith("file://" + pageDir + "/") || url.startsWith("about:") || url.startsWith("data:")) {
      return request.continue();
    }
    problems.push(`the page asked for ${url}`);
    request.abort();
  });
  await page.goto(url);
  await page.waitForFunction(() => Number(document.body.dataset.runs) >= 1, { timeout: 30000 });
  return page;
}

const runs = (page) => page.evaluate(() => Number(document.body.dataset.runs));
async function afterNextRun(page, action) {
  const before = await runs(page);
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.runs) > n, { timeout: 20000 }, before);
}

// Every set of the scratch directory through the page, against the program.
async function checkIdentity(page) {
  const names = fs.readdirSync(scratch).filter((f) => f.endsWith(".stdout")).map((f) => f.slice(0, -7)).sort();
  let same = 0, json = 0;
  for (const name of names) {
    const text = fs.readFileSync(path.join(scratch, name + ".in"), "utf8");
    const args = fs.readFileSync(path.join(scratch, name + ".options"), "utf8");
    const result = await page.evaluate(async (n, t, a) => {
      const page = window.plenvarPage;
      return page.run(n, t, page.optionsOf(a));
    }, name, text, args);
    const stdout = fs.readFileSync(path.join(scratch, name + ".stdout"), "utf8");
    const stderr = fs.readFileSync(path.join(scratch, name + ".stderr"), "utf8");
    const jsonPath = path.join(scratch, name + ".json");
    const nativeJson = fs.existsSync(jsonPath) ? fs.readFileSync(jsonPath, "utf8") : null;
    let ok = true;
    const expect = (good, message) => { if (!good) { ok = false; failures.push(`${name}: ${message}`); } };
    expect(result.stdout === stdout, `standard output differs, ${firstDifference(result.stdout, stdout)}`);
    expect(result.stderr === stderr, `standard error differs, ${firstDifference(result.stderr, stderr)}`);
    expect(result.json === nativeJson, `NAME.json differs, ${firstDifference(result.json || "", nativeJson || "")}`);
    if (ok) same++;
    if (ok && nativeJson !== null) json++;
  }
  console.log(`identity: ${same} of ${names.length} sets give the program's standard output, standard error ` +
              `and NAME.json byte for byte (${json} with a NAME.json)`);
}

async function checkUse(browser, problems) {
  const page = await openPage(browser, "file://" + pageDir + "/index.html", problems);
  const verdict = () => page.$eval("#verdict", (e) => e.textContent);

  await afterNextRun(page, () => page.select("#example", "demo"));
  check((await verdict()).includes("Accurate: Accepted"), `demo's verdict reads ${await verdict()}`);
  const chart = page.frames().find((f) => f !== page.mainFrame());
  const rows = chart ? await chart.evaluate(() => document.body.textContent.includes("T(20, 2.0)")) : false;
  check(rows, "the demo's chart shows no row T(20, 2.0)");
  if (screenshots) await page.screenshot({ path: path.join(screenshots, "web.png") });

  // Editing a number: T(20, 2.0) takes 15, more than the processor has left.
  await afterNextRun(page, () => page.evaluate(() => {
    const editor = document.getElementById("editor");
    editor.value = editor.value.replace("periodic 20 2 ", "periodic 20 15 ");
    editor.dispatchEvent(new Event("input"));
  }));
  const edited = await verdict();
  const newChart = page.frames().find((f) => f !== page.mainFrame());
  check(newChart && await newChart.evaluate(() => document.body.textContent.includes("T(20, 15.0)")),
        "after the edit the chart shows no row T(20, 15.0)");
  check(edited.includes("Accurate: Not accepted") && edited.includes("missed deadlines") &&
        await page.$eval("#verdict", (e) => e.className === "rejected"), `after the edit the verdict reads ${edited}`);

  // An error, followed to its line.
  await afterNextRun(page, () => page.evaluate(() => {
    const editor = document.getElementById("editor");
    editor.value = "periodic 10 1.0 0 0 0\nperiodic 20 x 0 0 0\n";
    editor.dispatchEvent(new Event("input"));
  }));
  const link = await page.$("#messages a[data-line]");
  check(link !== null, "the error has no link to its line");
  const marked = await page.$$eval("#gutter .marked", (lines) => lines.map((l) => l.textContent));
  check(JSON.stringify(marked) === '["2"]', `the gutter marks the lines ${JSON.stringify(marked)}, expected ["2"]`);
  if (link) {
    await link.click();
    const at = await page.evaluate(() => {
      const editor = document.getElementById("editor");
      return editor.value.slice(0, editor.selectionStart).split("\n").length;
    });
    check(at === 2, `following the error put the cursor on line ${at}, expected 2`);
  }

  // A set too long for a page is refused with a message, at once.
  const started = Date.now();
  await afterNextRun(page, () => page.evaluate(() => {
    const editor = document.getElementById("editor");
    editor.value = "periodic 100001 1.0 0 0 0\n";
    editor.dispatchEvent(new Event("input"));
  }));
  const refusal = await page.$eval("#messages", (e) => e.textContent);
  check(refusal.includes("the horizon of 100001 time units is more than a page simulates (at most 100000)"),
        `a horizon of 100001 gives the messages ${JSON.stringify(refusal)}`);
  check(Date.now() - started < 5000, `refusing the long set took ${Date.now() - started} ms`);

  // A link reproduces the schedule: edf on the exact clock.
  await afterNextRun(page, () => page.select("#example", "edf_meets"));
  const report = await page.$eval("#report", (e) => e.textContent);
  const refused = await page.$$eval("#protocol option:disabled", (options) => options.map((o) => o.value));
  check(JSON.stringify(refused) === '["pip","pcp"]', `under edf the page offers all protocols but ${refused}`);
  const again = await openPage(browser, page.url(), problems);
  check(await again.$eval("#report", (e) => e.textContent) === report, "the shared link gives another report");
  check(await again.$eval("#policy", (e) => e.value) === "edf", "the shared link lost the policy");
  await again.close();

  // Timings: the demo's run and draw, best of 5, and h10000_20's simulation.
  let best = Infinity;
  for (let i = 0; i < 5; i++) {
    await afterNextRun(page, () => page.select("#example", i % 2 ? "polling" : "demo"));
    if (i % 2 === 0) best = Math.min(best, await page.evaluate(() => parseFloat(document.getElementById("timing").textContent.replace(/[^0-9.]/g, ""))));
  }
  const text = fs.readFileSync(path.join(scratch, "h10000_20.in"), "utf8");
  let simulation = Infinity;
  for (let i = 0; i < 3; i++) {
    const r = await page.evaluate((t) => window.plenvarPage.run("h10000_20", t, {}), text);
    simulation = Math.min(simulation, r.simulationMs);
  }
  const bytes = ["index.html", "examples.js", "plenvar.js"]
    .reduce((sum, f) => sum + zlib.gzipSync(fs.readFileSync(path.join(pageDir, f)), { level: 9 }).length, 0);
  check(bytes <= 1000000, `the page is ${bytes} bytes compressed, more than 1 MB`);
  console.log(`timings: the demo run and drawn in ${best.toFixed(0)} ms (best of 3); bench/h10000_20.in ` +
              `simulated in ${simulation.toFixed(1)} ms (best of 3); the page ${bytes} bytes with gzip -9`);
  await page.close();
}

async function main() {
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
  const problems = [];
  try {
    const page = await openPage(browser, "file://" + pageDir + "/index.html", problems);
    await checkIdentity(page);
    await page.close();
    await checkUse(browser, problems);
  } finally {
    await browser.close();
  }
  check(problems.length === 0, `console errors or requests: ${problems.join("; ")}`);
  for (const failure of failures) console.log("FAILED: " + failure);
  console.log(failures.length === 0 ? "PASSED" : `${failures.length} failures`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => { console.log("FAILED: " + error.stack); process.exit(1); });
