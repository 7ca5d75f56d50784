// A machine without the programs of WebKit's web-process sandbox: the app
// says what is missing, in its error box and on stderr, and ends with status
// 1 before WebKit trips over the gap. The programs are hidden in a private
// mount namespace of the app's own; the machine's files stay as they are.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { launchApp, tempDir } from "./lib/app.mjs";

const bwrap = "/usr/bin/bwrap";
const proxy = "/usr/bin/xdg-dbus-proxy";
// A root user can make a mount namespace; another user makes it in a user
// namespace of its own.
const unshare = [
  "unshare", ...(process.getuid() === 0 ? [] : ["--map-root-user"]), "--mount", "--propagation", "private",
];
const canUnshare = spawnSync(unshare[0], [...unshare.slice(1), "true"]).status === 0;

const skip = !canUnshare && "needs a private mount namespace (unshare)";

describe("without the sandbox's programs", { skip }, () => {
  let dir, empty;
  before(() => {
    dir = tempDir();
    empty = path.join(dir, "empty");
    fs.writeFileSync(empty, "", { mode: 0o644 });
  });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  // Each hidden program is covered by an empty file that cannot be run.
  const hiding = (programs) => [
    ...unshare, "sh", "-c",
    'empty=$1; shift; while [ "$1" != -- ]; do mount --bind "$empty" "$1" || exit 99; shift; done;' +
      ' shift; exec "$@"',
    "sh", empty, ...programs, "--",
  ];
  const cases = [
    [[bwrap], `needs ${bwrap}, which is missing or not executable. Install the package bubblewrap.`],
    [[proxy], `needs ${proxy}, which is missing or not executable. Install the package xdg-dbus-proxy.`],
    [[bwrap, proxy], `needs ${bwrap} and ${proxy}, which are missing or not executable. ` +
      "Install the packages bubblewrap and xdg-dbus-proxy."],
  ];
  for (const [programs, says] of cases) {
    it(`${programs.join(" and ")} hidden: an error box and stderr name it, status 1`, async () => {
      const record = path.join(dir, "calls.jsonl");
      fs.rmSync(record, { force: true });
      const app = launchApp({ wrapper: hiding(programs), env: { SHELL_TEST_RECORD: record } });
      try {
        const exited = await app.exited;
        const message = "The window cannot open: the web view's sandbox " + says;
        assert.deepEqual(exited, { code: 1, signal: null }, app.output());
        assert.ok(app.output().includes(message + "\n"), app.output());
        assert.doesNotMatch(app.output(), /\*\* \(kestrova:\d+\): ERROR/);
        const calls = fs.readFileSync(record, "utf8").trim().split("\n").map((l) => JSON.parse(l));
        assert.deepEqual(calls, [{ service: "shell", command: "error_message", args: { message } }]);
      } finally {
        await app.stop();
      }
    });
  }
});
