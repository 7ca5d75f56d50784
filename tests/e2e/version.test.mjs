// The version check and the update prompt in the real window, against a
// local HTTPS stand-in for the maker's site (lib/site.mjs). The build must be
// configured with -DKESTROVA_SITE_HOST=localhost and
// -DKESTROVA_TEST_CA_FILE=<build>/e2e-ca/ca.pem, as scripts/test.sh does.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { By } from "selenium-webdriver";

import { buildDir, startApp, tempDir } from "./lib/app.mjs";
import { cacheValue, caDirOf, startSite } from "./lib/site.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const updateButton = 'button[title="An update is available"]';
const productPage = "https://localhost/tools/Kestrova";
const prompt = (version) =>
  `A new version of Kestrova is available: ${version}. Download it at\n\n${productPage}\n\n` +
  "Do you want to open that web page now?";
// How long a page that has its answer gets to (not) show the button.
const settleMs = 1500;

function recorded(file) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

async function waitFor(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = await check();
    if (value) return value;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const hasUpdateButton = async (app) => (await app.driver.findElements(By.css(updateButton))).length > 0;

describe("version check and update prompt", () => {
  const caDir = caDirOf(buildDir);
  let site;
  let answer;
  // Every request the site has answered in full: method, address, host.
  const served = [];
  let work;

  before(async () => {
    const host = cacheValue(buildDir, "KESTROVA_SITE_HOST");
    const ca = cacheValue(buildDir, "KESTROVA_TEST_CA_FILE");
    if (host !== "localhost" || path.resolve(ca ?? "") !== path.join(caDir, "ca.pem")) {
      throw new Error(`${buildDir} must be configured with -DKESTROVA_SITE_HOST=localhost ` +
                      `-DKESTROVA_TEST_CA_FILE=${path.join(caDir, "ca.pem")} (it has ${host} and ${ca})`);
    }
    site = await startSite(caDir, (req, res) => {
      res.on("finish", () => served.push({ method: req.method, url: req.url, host: req.headers.host }));
      answer(res);
    });
    work = tempDir("kestrova-version-");
  });
  after(async () => {
    await site?.close();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  // Starts the app once with the site answering `reply`, waits until the
  // site has answered, and hands the app and its record file to `check`.
  async function withAnswer(reply, messageAnswer, check) {
    answer = reply;
    const before = served.length;
    const record = path.join(work, `calls-${before}.jsonl`);
    const app = await startApp({ env: { SHELL_TEST_RECORD: record, SHELL_TEST_MESSAGE_ANSWER: messageAnswer } });
    try {
      await waitFor(() => served.length > before, "the version query to be answered");
      await check(app, record);
      // Once per start, no retry.
      assert.deepEqual(served.slice(before), [{ method: "GET", url: "/api/ToolVersion?t=Kestrova", host: "localhost" }]);
      assert.doesNotMatch(app.output(), /CONSOLE.*ERROR/);
    } finally {
      await app.stop();
    }
  }

  const json = (status, body) => (res) => {
    res.writeHead(status, { "content-type": "application/json" });
    res.end(body);
  };

  for (const [what, reply] of [
    ["the running version 0.7.1", json(200, '"0.7.1"')],
    ["1.2 (two parts)", json(200, '"1.2"')],
    ["a JSON number", json(200, "5")],
    ["a body that is not JSON", json(200, "<html>Service unavailable</html>")],
  ]) {
    it(`shows no update button for ${what}`, async () => {
      await withAnswer(reply, "Ok", async (app, record) => {
        await sleep(settleMs);
        assert.equal(await hasUpdateButton(app), false);
        assert.deepEqual(recorded(record), []);
      });
    });
  }

  it("0.7.2: the button asks with the product page, and OK opens its download part", async () => {
    await withAnswer(json(200, '"0.7.2"'), "Ok", async (app, record) => {
      await waitFor(() => hasUpdateButton(app), "the update button");
      await app.driver.findElement(By.css(updateButton)).click();
      const lines = await waitFor(() => recorded(record).length >= 2 && recorded(record), "the prompt and the opener");
      assert.deepEqual(lines, [
        { service: "dialog", command: "message", args: { message: prompt("0.7.2"), buttons: "OkCancel" } },
        { service: "opener", command: "open_url", args: { url: productPage + "#download" } },
      ]);
    });
  });

  it("an error status with a version in its body counts; Cancel opens nothing", async () => {
    await withAnswer(json(500, '"0.9.0"'), "Cancel", async (app, record) => {
      await waitFor(() => hasUpdateButton(app), "the update button");
      await app.driver.findElement(By.css(updateButton)).click();
      await waitFor(() => recorded(record).length >= 1, "the prompt");
      await sleep(settleMs);
      assert.deepEqual(recorded(record), [
        { service: "dialog", command: "message", args: { message: prompt("0.9.0"), buttons: "OkCancel" } },
      ]);
    });
  });

  // Last: the site goes away for good.
  it("with the site down shows no button and no error", async () => {
    await site.close();
    site = undefined;
    const record = path.join(work, "calls-down.jsonl");
    const app = await startApp({ env: { SHELL_TEST_RECORD: record } });
    try {
      await app.waitForOutput(/Initializing app/);
      await sleep(settleMs);
      assert.equal(await hasUpdateButton(app), false);
      assert.deepEqual(recorded(record), []);
      assert.doesNotMatch(app.output(), /CONSOLE.*ERROR/);
    } finally {
      await app.stop();
    }
  });
});
