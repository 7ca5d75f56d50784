// The window's theme against the desktop's appearance setting, served by a
// stand-in portal on a bus of the test's own: changes reach the page while the
// application follows the system, and none after a theme has been set.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { after, before, describe, it } from "node:test";

import { sleep, startApp } from "./lib/app.mjs";

function started(child, pattern) {
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no ${pattern} from ${child.spawnfile}: ${out}`)), 10000);
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
  });
}

const portal = process.env.KESTROVA_FAKE_PORTAL;

describe("system theme", { skip: !portal && "run through run.sh, which builds the stand-in portal" }, () => {
  let bus;
  let fake;
  let app;
  before(async () => {
    bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
    const [address] = await started(bus, /^\S+/);
    fake = spawn(portal, ["2"], { stdio: ["ignore", "pipe", "ignore"], env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } });
    await started(fake, /ready/);
    app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
  });
  after(async () => {
    await app?.stop();
    fake?.kill();
    bus?.kill();
  });

  const theme = async () => (await app.invoke("plugin:window|theme", { label: "main" })).value;
  const events = () => app.run("return window.__e2eThemeEvents");
  const switchSystem = async () => {
    fake.kill("SIGUSR1");
    await sleep(300);
  };
  const waitForEvents = async (count) => {
    for (let i = 0; i < 100 && (await events()).length < count; i++) await sleep(50);
    return events();
  };

  it("raises theme-changed while following the system, and nothing once a theme is set", async () => {
    // The page fixes the light theme as it mounts (before its start-up chain
    // begins); null then follows the system again.
    await app.waitForOutput(/Initializing app/);
    await app.invoke("plugin:window|set_theme", { label: "main", value: null });
    assert.equal(await theme(), "light");
    await app.runAsync(`
      window.__e2eThemeEvents = [];
      const i = window.__SHELL_INTERNALS__;
      const handler = i.transformCallback((e) => window.__e2eThemeEvents.push(e.payload));
      i.invoke("plugin:event|listen", { event: "shell://theme-changed", target: { kind: "Window", label: "main" }, handler })
        .then(() => done(), done);`);

    await switchSystem();
    assert.deepEqual(await waitForEvents(1), ["dark"]);
    assert.equal(await theme(), "dark");

    await app.invoke("plugin:window|set_theme", { label: "main", value: "light" });
    await switchSystem();
    await switchSystem();
    assert.deepEqual(await events(), ["dark"]);
    assert.equal(await theme(), "light");
  });
});
