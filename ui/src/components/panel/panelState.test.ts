import { describe, expect, it } from "vitest";
import { loadingStatus } from "../../model/panelStatus";
import { RootDirectory } from "../../model/tree";
import { initialPanelState, panelReducer, type PanelAction } from "./panelState";

const loading = (path: string) =>
  panelReducer(initialPanelState(undefined), { type: "set", status: loadingStatus(path) });

describe("panelReducer", () => {
  it("gives each loading status a load of its own and starts its progress afresh", () => {
    const a = loading("/a");
    const first = panelReducer(a, { type: "progress", load: a.load!, path: "/a/x" });
    expect(first.loadingPath).toBe("/a/x");
    const again = panelReducer(first, { type: "set", status: loadingStatus("/b") });
    expect(again.lastPath).toBe("/b");
    expect(again.loadingPath).toBeUndefined();
    expect(again.load).toMatchObject({ path: "/b" });
    expect(again.load).not.toBe(first.load);
  });

  it("ignores what a replaced load reports", () => {
    const old = loading("/a");
    const current = panelReducer(old, { type: "set", status: loadingStatus("/b") });
    const tree = new RootDirectory("/a");
    const late: PanelAction[] = [
      { type: "progress", load: old.load!, path: "/a/x" },
      { type: "settle", load: old.load!, status: { state: "error", errorPath: "/a", errorMessage: "x" } },
      {
        type: "settle",
        load: old.load!,
        status: { state: "loaded", path: "/a", tree, currentDirectory: tree, message: undefined },
      },
    ];
    for (const action of late) expect(panelReducer(current, action)).toBe(current);
  });

  it("marks Cancel once on the load's own status and keeps the load", () => {
    const state = loading("/a");
    const cancelled = panelReducer(state, { type: "cancel" });
    expect(cancelled.status).toEqual({ state: "loading", requestedPath: "/a", cancel: true });
    expect(cancelled.load).toBe(state.load);
    expect(panelReducer(cancelled, { type: "cancel" })).toBe(cancelled);
  });
});
