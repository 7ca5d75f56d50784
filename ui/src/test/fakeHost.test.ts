import { describe, expect, it } from "vitest";
import { invoke } from "@shell/core";
import { basename, join, resolve, sep } from "@shell/path";
import { dir, file, installFakeHost, unreadable } from "./fakeHost";

describe("fake host path services", () => {
  it.each([
    [["/a/b"], "/a/b"],
    [["/a//b/"], "/a/b"],
    [["/a/./b/."], "/a/b"],
    [["/a/b/../c"], "/a/c"],
    [["/../.."], "/"],
    [["/"], "/"],
    [["//"], "/"],
    [["x/../y"], "/home/me/y"],
    [[".."], "/home"],
    [["."], "/home/me"],
    [["/a", "b"], "/a/b"],
    [["/a", "/b"], "/b"],
  ])("resolves %j to %s", async (paths, expected) => {
    installFakeHost({ cwd: "/home/me" });
    expect(await resolve(...paths)).toBe(expected);
  });

  it.each([
    [["/", "a"], "/a"],
    [["/a", "b"], "/a/b"],
    [["/a/", "b"], "/a/b"],
    [["a", "..", "b"], "b"],
  ])("joins %j to %s", async (paths, expected) => {
    expect(await join(...paths)).toBe(expected);
  });

  it("gives the last component as base name and refuses one for the root", async () => {
    expect(await basename("/home/me/projects")).toBe("projects");
    expect(await basename("/home/me/projects/")).toBe("projects");
    await expect(basename("/")).rejects.toBe("path does not have a basename");
  });

  it("places the separator and the window label", () => {
    expect(sep).toBe("/");
    expect(window.__SHELL_INTERNALS__.metadata.windowLabel).toBe("main");
    expect(window.__SHELL_INTERNALS__.os.os_type).toBe("linux");
  });
});

describe("fake host listing", () => {
  const tree = {
    "/data": [
      ["b.txt", file(5, 100)],
      ["sub", dir({ x: file() }, { time: 7 })],
      ["locked", unreadable()],
      ["a.txt", file(0, 200)],
    ] as [string, ReturnType<typeof file> | ReturnType<typeof dir>][],
  };

  it("lists in enumeration order as JSON text", async () => {
    installFakeHost({ tree });
    const reply = await invoke<string>("read_directory", { path: "/data/" });
    expect(typeof reply).toBe("string");
    expect(reply).toBe(
      '[{"name":"b.txt","is_directory":false,"size":5,"time_modified":100},' +
        '{"name":"sub","is_directory":true,"size":4096,"time_modified":7},' +
        '{"name":"locked","is_directory":true,"size":4096,"time_modified":0},' +
        '{"name":"a.txt","is_directory":false,"size":0,"time_modified":200}]',
    );
  });

  it.each([
    ["/nowhere", "No such file or directory (os error 2)"],
    ["/data/b.txt", "Not a directory (os error 20)"],
    ["/data/b.txt/x", "Not a directory (os error 20)"],
    ["/data/locked", "Permission denied (os error 13)"],
    ["/data/locked/inner", "Permission denied (os error 13)"],
  ])("answers %s with a failure text", async (path, reason) => {
    const host = installFakeHost({ tree });
    const reply = await invoke<string>("read_directory", { path });
    expect(JSON.parse(reply)).toBe("Failed to read directory: " + reason);
    expect(host.callsOf("read_directory")).toEqual([{ path }]);
  });

  it("rejects bad arguments and unknown commands with plain strings", async () => {
    const host = installFakeHost({ tree });
    await expect(invoke("read_directory", {})).rejects.toBe(
      "invalid args `path` for command `read_directory`: command read_directory missing required key path",
    );
    await expect(invoke("read_directory", { path: 5 })).rejects.toMatch(/^invalid args `path`.*expected a string$/);
    await expect(invoke("Read_Directory", { path: "/" })).rejects.toBe("Command Read_Directory not found");
    host.on("plugin:app|name", () => "Kestrova");
    host.on("plugin:app|version", () => Promise.reject("nope"));
    expect(await invoke("plugin:app|name")).toBe("Kestrova");
    await expect(invoke("plugin:app|version")).rejects.toBe("nope");
    expect(host.calls.map((call) => call.cmd)).toEqual([
      "read_directory",
      "read_directory",
      "Read_Directory",
      "plugin:app|name",
      "plugin:app|version",
    ]);
  });

  it("delivers payloads to registered callbacks", () => {
    const host = installFakeHost();
    const seen: unknown[] = [];
    const id = window.__SHELL_INTERNALS__.transformCallback((payload) => seen.push(payload), true);
    host.runCallback(id, { theme: "dark" });
    expect(seen).toEqual([{ theme: "dark" }]);
    expect(host.hasCallback(id)).toBe(false);
  });
});
