// Starts the real executable under WebKitWebDriver and drives its page.
//
//   const app = await startApp({ args: [left, right], env: { LANG: "de_DE.UTF-8" } });
//   await app.invoke("plugin:path|join", { paths: ["/a", "b"] })  // {ok, value} or {ok: false, error}
//   await app.run("return document.title")                       // page-side JS, synchronous
//   await app.waitForOutput(/Initializing app/)                    // the app's output (console lines)
//   await app.stop()
//
// The executable is BUILD_DIR/src/kestrova (KESTROVA_BUILD_DIR), or KESTROVA_BINARY.
// HOME and XDG_CACHE_HOME point into a fresh temporary folder (app.home).
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { Capabilities, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

const here = path.dirname(fileURLToPath(import.meta.url));
export const buildDir = path.resolve(process.env.KESTROVA_BUILD_DIR ?? path.join(here, "../../../build"));
// KESTROVA_BINARY names another executable, such as an installed one.
export const binary = process.env.KESTROVA_BINARY
  ? path.resolve(process.env.KESTROVA_BINARY)
  : path.join(buildDir, "src/kestrova");

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitForDriver(url, child, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    try {
      const res = await fetch(`${url}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error("WebKitWebDriver did not start");
}

// Makes a directory tree from a nested object: a string is a file's content,
// an object a directory.
export function makeTree(root, tree) {
  fs.mkdirSync(root, { recursive: true });
  for (const [name, value] of Object.entries(tree)) {
    const p = path.join(root, name);
    if (typeof value === "string") fs.writeFileSync(p, value);
    else makeTree(p, value);
  }
  return root;
}

export function tempDir(prefix = "kestrova-e2e-") {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The app's environment, its folders in `home`.
function appEnvironment(home, env) {
  return {
    ...process.env,
    HOME: home,
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_DATA_HOME: path.join(home, ".local/share"),
    // The GL shader cache is written by the web process while it exits, which
    // races the removal of the temporary home.
    MESA_SHADER_CACHE_DISABLE: "true",
    ...env,
  };
}

async function waitFor(output, pattern, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const m = output().match(pattern);
    if (m) return m;
    await sleep(50);
  }
  throw new Error(`no output matching ${pattern} within ${timeoutMs} ms\n--- output ---\n${output()}`);
}

// Starts the executable itself, without a driver, where a test needs its
// process: its pid, the signals it gets and its exit status.
//   const app = launchApp({ args: [left] });
//   await app.waitForOutput(/Initializing app/); app.child.kill("SIGTERM");
//   await app.exited  // {code, signal}
// `wrapper` is a command that runs the executable, given as its last words.
export function launchApp({ args = [], env = {}, wrapper = [] } = {}) {
  const home = tempDir();
  let output = "";
  const [command, ...words] = [...wrapper, binary, ...args];
  const child = spawn(command, words, { env: appEnvironment(home, env), stdio: ["ignore", "pipe", "pipe"] });
  child.stdout.setEncoding("utf8");
  child.stderr.setEncoding("utf8");
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return {
    child,
    home,
    exited,
    output: () => output,
    waitForOutput: (pattern, timeoutMs = 10000) => waitFor(() => output, pattern, timeoutMs),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
      await exited;
      fs.rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
}

export async function startApp({ args = [], env = {}, waitForPage = true } = {}) {
  const home = tempDir();
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  let output = "";
  const driverEnv = appEnvironment(home, env);
  // The driver starts the executable itself; it inherits the driver's
  // environment and its standard streams, so the app's output arrives here.
  // Both streams are kept in one text: WebKit writes the page's console
  // lines ("... CONSOLE LOG <text>") to stderr.
  const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: driverEnv,
    stdio: ["ignore", "pipe", "pipe"],
  });
  child.stdout.setEncoding("utf8");
  child.stderr.setEncoding("utf8");
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const exited = new Promise((resolve) => child.on("exit", resolve));

  let driver;
  try {
    await waitForDriver(url, child, 10000);
    const caps = new Capabilities();
    caps.set("webkitgtk:browserOptions", { binary, args });
    // A program that dies at start leaves the driver waiting for it.
    let timer;
    const timeout = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error("the app did not start a WebDriver session in 20 s")), 20000);
    });
    driver = await Promise.race([WebDriver.createSession(new Executor(new HttpClient(url)), caps), timeout]);
    clearTimeout(timer);
    await driver.manage().setTimeouts({ script: 10000 });
  } catch (e) {
    child.kill("SIGKILL");
    throw new Error(`${e.message}\n--- output ---\n${output}`);
  }

  const app = {
    driver,
    home,
    // The driver's process; the executable is its child.
    driverPid: child.pid,
    output: () => output,
    // Runs `body` as the body of a synchronous page function; `arguments`
    // holds the extra values.
    run: (body, ...values) => driver.executeScript(body, ...values),
    // Calls the host through the page's bridge. Resolves {ok: true, value}
    // or {ok: false, error, errorType}.
    invoke: (cmd, args = {}, options) =>
      driver.executeAsyncScript(
        `const [cmd, args, options, done] = arguments;
         window.__SHELL_INTERNALS__.invoke(cmd, args, options).then(
           (value) => done({ ok: true, value: value instanceof Uint8Array ? { bytes: Array.from(value) } : value }),
           (error) => done({ ok: false, error: typeof error === "string" ? error : String(error), errorType: typeof error }));`,
        cmd, args, options ?? null),
    // An async page function body; it ends by calling done(value).
    runAsync: (body, ...values) =>
      driver.executeAsyncScript(`const done = arguments[arguments.length - 1];\n${body}`, ...values),
    waitForOutput: (pattern, timeoutMs = 10000) => waitFor(() => output, pattern, timeoutMs),
    async stop() {
      try {
        await driver.quit();
      } catch {
        // the app may be gone already
      }
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
      // The web process may still be writing its cache for a moment.
      try {
        fs.rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      } catch (e) {
        console.error(`left ${home}: ${e.message}`);
      }
    },
  };
  if (waitForPage) {
    await driver.wait(async () => (await app.run("return document.readyState")) === "complete", 10000);
  }
  return app;
}
