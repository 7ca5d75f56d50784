// The page API's join (shell/js/src/path.ts) against the host's answers: the
// same table the host's own tests and the end-to-end tests read.
import { describe, expect, it } from "vitest";
import { join } from "@shell/path";
import table from "../../tests/shell/path_join_cases.json";
import { installFakeHost } from "./test/fakeHost";

const refused = table.refused.map(({ args, refusal }) => ({
  paths: (JSON.parse(args) as { paths: unknown[] }).paths,
  refusal,
}));

describe("join in the page", () => {
  it.each(table.joins)("gives the host's answer for $paths without asking it", async ({ paths, join: want }) => {
    const host = installFakeHost({ joinInPage: true });
    await expect(join(...paths)).resolves.toBe(want);
    expect(host.calls).toEqual([]);
  });

  it.each(refused)("leaves $paths to the host, which refuses it", async ({ paths, refusal }) => {
    const host = installFakeHost({ joinInPage: true });
    host.on("plugin:path|join", () => {
      throw refusal;
    });
    await expect(join(...(paths as string[]))).rejects.toBe(refusal);
    expect(host.callsOf("plugin:path|join")).toEqual([{ paths }]);
  });

  it("asks the host when the window is not granted the join, or the text is very long", async () => {
    const ungranted = installFakeHost({ joinInPage: false });
    await expect(join("/a", "b")).resolves.toBe("/a/b");
    expect(ungranted.callsOf("plugin:path|join")).toEqual([{ paths: ["/a", "b"] }]);
    const granted = installFakeHost({ joinInPage: true });
    const long = "x".repeat(1 << 20);
    await expect(join("/", long)).resolves.toBe("/" + long);
    expect(granted.callsOf("plugin:path|join")).toEqual([{ paths: ["/", long] }]);
  });
});
