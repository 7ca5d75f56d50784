// The executable of an installed tree (KESTROVA_BINARY, as scripts/test.sh
// unpacks the Debian package) starts on its own and loads both panels: a
// broken install layout fails here. Without KESTROVA_BINARY the build's own
// executable is covered by the other tests, and this one is skipped.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { binary, makeTree, sleep, startApp, tempDir } from "./lib/app.mjs";

test("the installed executable loads both trees from its command line",
  { skip: !process.env.KESTROVA_BINARY && "KESTROVA_BINARY is not set" }, async () => {
    const base = tempDir("kestrova-installed-");
    const left = makeTree(path.join(base, "left"), { "same.txt": "same", "onlyLeft.txt": "l" });
    const right = makeTree(path.join(base, "right"), { "same.txt": "same", "onlyRight.txt": "r" });
    const app = await startApp({ args: [left, right] });
    try {
      let panels;
      const deadline = Date.now() + 15000;
      while (Date.now() < deadline) {
        panels = await app.run(`
          return [...document.querySelectorAll(".file-panel")].map((panel) => ({
            status: panel.querySelector(":scope > .status").textContent,
            rows: [...panel.querySelectorAll("tbody tr")].map((tr) => tr.cells[0].textContent),
          }));`);
        if (panels.length === 2 && panels.every((p) => p.status.startsWith("Dirs:"))) break;
        await sleep(100);
      }
      assert.deepEqual(panels.map((p) => p.rows.filter((r) => r.endsWith(".txt")).sort()),
        [["onlyLeft.txt", "same.txt"], ["onlyRight.txt", "same.txt"]], `binary ${binary}`);
    } finally {
      await app.stop();
    }
  });
