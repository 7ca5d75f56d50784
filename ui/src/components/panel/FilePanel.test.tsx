import { act, render, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { TreeDiff } from "../../model/diff";
import { RootDirectory } from "../../model/tree";
import { file, installFakeHost, type FakeHost } from "../../test/fakeHost";
import type { DiffOptions } from "../../model/options";
import { FilePanel, type FilePanelProps } from "./FilePanel";
import { clearStatus, loadingStatus, progressInterval } from "../../model/panelStatus";

const allShown: DiffOptions = {
  showUnchanged: true,
  showChanged: true,
  showExtra: true,
  compareSize: true,
  compareTime: false,
};

function leftTree() {
  return {
    docs: { "readme.md": file(10, 1000), deep: { "x.txt": file(1) } },
    "b.txt": file(1234567, 1700000000),
    "A.txt": file(0, 0),
    empty: {},
  };
}

let host: FakeHost;
let log: MockInstance<typeof console.log>;

beforeEach(() => {
  host = installFakeHost({ cwd: "/work", tree: { "/work/left": leftTree() } });
  log = vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function statusLines(name = "Left") {
  const prefix = "FilePanel '" + name + "': status changed to '";
  return log.mock.calls
    .map((call) => String(call[0]))
    .filter((line) => line.startsWith(prefix))
    .map((line) => line.slice(prefix.length, -1));
}

function renderPanel(overrides: Partial<FilePanelProps> = {}) {
  let props: FilePanelProps = {
    name: "Left",
    path: undefined,
    onLoaded: vi.fn(),
    diff: undefined,
    options: allShown,
    requestedCurrentDirectory: undefined,
    onChangeCurrentDirectory: vi.fn(),
    ...overrides,
  };
  const view = render(<FilePanel {...props} />);
  const panel = view.container.querySelector(".file-panel") as HTMLElement;
  return {
    props,
    panel,
    header: () => panel.querySelector(":scope > .header") as HTMLElement,
    body: () => panel.querySelector(":scope > .main") as HTMLElement,
    statusBar: () => panel.querySelector(":scope > .status") as HTMLElement,
    rerender(more: Partial<FilePanelProps>) {
      props = { ...props, ...more };
      view.rerender(<FilePanel {...props} />);
    },
  };
}

function rowNames(panel: HTMLElement) {
  return [...panel.querySelectorAll("tbody tr")].map((row) => row.querySelector("td")!.textContent);
}

function deferred() {
  let release!: () => void;
  const promise = new Promise<void>((resolve) => {
    release = resolve;
  });
  return { promise, release };
}

// Holds read_directory for the paths given until their gate is released.
function gateListings(gates: Record<string, Promise<void>>) {
  host.on("read_directory", async ({ path }: { path: string }) => {
    await gates[path];
    return host.listing(path);
  });
}

const loaded = (panel: HTMLElement) => within(panel).findByRole("table");

describe("FilePanel statuses", () => {
  it("makes a fresh loading status each time and shares the clear one", () => {
    expect(loadingStatus("/a")).toEqual({ state: "loading", requestedPath: "/a", cancel: false });
    expect(loadingStatus("/a")).not.toBe(loadingStatus("/a"));
    expect(clearStatus).toEqual({ state: "clear" });
    expect(progressInterval).toBe(500);
  });
});

describe("FilePanel", () => {
  it("starts clear: one console line, onLoaded with undefined, an invitation to open", () => {
    const { props, header, body, statusBar } = renderPanel();
    expect(statusLines()).toEqual(["clear"]);
    expect(props.onLoaded).toHaveBeenCalledExactlyOnceWith(undefined);
    expect(header().querySelector(".level-left")!.textContent).toBe("Open a directory\u00a0to get started");
    const button = within(header()).getByRole("button");
    expect(button).toHaveAttribute("title", "Open an directory tree");
    expect(button).toHaveClass("button", "is-small", "is-primary");
    expect(button.querySelector(".icon.is-small svg")).toHaveAttribute("data-icon", "folder-open");
    expect(body()).toBeEmptyDOMElement();
    expect(statusBar()).toHaveTextContent("No directory selected");
    expect(host.calls).toEqual([]);
  });

  it("opens through the picker, starting where the last request was", async () => {
    const picker = vi
      .fn()
      .mockResolvedValueOnce(null)
      .mockResolvedValueOnce("")
      .mockRejectedValueOnce("dialog failed")
      .mockResolvedValue("/work/left");
    host.on("plugin:dialog|open", picker);
    const user = userEvent.setup();
    const { panel, props, header } = renderPanel();

    for (let i = 0; i < 3; i++) await user.click(within(header()).getByRole("button"));
    expect(picker).toHaveBeenCalledTimes(3);
    expect(statusLines()).toEqual(["clear"]);
    expect(picker.mock.calls[0][0]).toStrictEqual({ options: { title: "Open directory", directory: true } });

    await user.click(within(header()).getByText("Open a directory"));
    await loaded(panel);
    await waitFor(() => expect(statusLines()).toEqual(["clear", "loading", "loaded"]));
    expect(props.onLoaded).toHaveBeenLastCalledWith(expect.any(RootDirectory));

    await user.click(within(header()).getByTitle("Close the current directory tree"));
    await user.click(within(header()).getByRole("button"));
    expect(picker.mock.calls[4][0]).toStrictEqual({
      options: { title: "Open directory", directory: true, defaultPath: "/work/left" },
    });
  });

  it("shows the loaded root: directories, then files, each sorted, with sizes and times", async () => {
    const { panel, props, header, statusBar } = renderPanel({ path: "left" });
    await loaded(panel);
    const tree = vi.mocked(props.onLoaded!).mock.calls.at(-1)![0] as RootDirectory;
    expect(tree.rootPath).toBe("/work/left");

    const title = within(header()).getByRole("heading", { level: 2 });
    expect(title).toHaveTextContent("left");
    expect(title).toHaveAttribute("title", "/work/left");
    expect(title).toHaveClass("title", "is-size-5");
    expect(panel.querySelector("table")).toHaveClass("table", "is-striped", "is-narrow", "is-fullwidth", "nowrap");
    expect([...panel.querySelectorAll("thead th")].map((th) => th.textContent)).toEqual([
      "Name",
      "Status",
      "Size",
      "Time",
    ]);
    expect(rowNames(panel)).toEqual(["docs", "empty", "A.txt", "b.txt"]);

    const cells = (name: string) => [...within(panel).getByText(name).closest("tr")!.querySelectorAll("td")];
    const [, docsStatus, docsSize, docsTime] = cells("docs");
    expect(docsStatus).toHaveTextContent("-");
    expect(docsSize).toBeEmptyDOMElement();
    expect(docsTime).toHaveTextContent(new Date(0).toLocaleString());
    expect(cells("docs")[0].querySelector("a .icon-text .icon.has-text-warning svg")).toHaveAttribute(
      "data-icon",
      "folder",
    );
    const [bName, , bSize, bTime] = cells("b.txt");
    expect(bName.querySelector("a")).toBeNull();
    expect(bName.querySelector(".icon-text .icon.has-text-info svg")).toHaveAttribute("data-icon", "file-zipper");
    expect(bSize).toHaveTextContent(new Intl.NumberFormat().format(1234567));
    expect(bTime).toHaveTextContent(new Date(1700000000 * 1000).toLocaleString());
    expect(cells("A.txt")[2]).toHaveTextContent(/^0$/);
    // A name cut to fit its column is read whole in its tooltip.
    expect(within(panel).getByText("docs")).toHaveAttribute("title", "docs");
    expect(within(panel).getByText("b.txt")).toHaveAttribute("title", "b.txt");

    const tags = statusBar().querySelector(".tags.has-addons")!;
    expect(tags.querySelector(".tag.is-warning")).toHaveTextContent("Dirs: 2");
    expect(tags.querySelector(".tag.is-info")).toHaveTextContent("Files: 2");
    expect(statusBar().querySelectorAll(".level-item")[1].textContent).toBe(".../");

    const buttons = within(header()).getAllByRole("button");
    expect(buttons.map((b) => b.title)).toEqual([
      "Go to the top of the directory tree",
      "Go one level up in directory tree",
      "Refresh the current directory tree",
      "Close the current directory tree",
    ]);
    expect(buttons.map((b) => b.querySelector("svg")!.getAttribute("data-icon"))).toEqual([
      "house",
      "arrow-up",
      "arrows-rotate",
      "xmark",
    ]);
    expect(buttons.map((b) => (b as HTMLButtonElement).disabled)).toEqual([true, true, false, false]);
  });

  it("navigates by rows and buttons and reports each move's relative path", async () => {
    const user = userEvent.setup();
    const { panel, props, header, statusBar } = renderPanel({ path: "/work/left" });
    await loaded(panel);
    const onChange = vi.mocked(props.onChangeCurrentDirectory);

    await user.click(within(panel).getByText("docs"));
    expect(onChange).toHaveBeenLastCalledWith("docs");
    expect(rowNames(panel)).toEqual(["deep", "readme.md"]);
    await user.click(within(panel).getByText("deep"));
    expect(onChange).toHaveBeenLastCalledWith("docs/deep");
    expect(statusBar()).toHaveTextContent(".../docs/deep");
    const [top, up] = within(header()).getAllByRole("button");
    expect(top).toBeEnabled();
    expect(up).toBeEnabled();

    await user.click(up);
    expect(onChange).toHaveBeenLastCalledWith("docs");
    await user.click(top);
    expect(onChange).toHaveBeenLastCalledWith("");
    expect(rowNames(panel)).toEqual(["docs", "empty", "A.txt", "b.txt"]);
    await waitFor(() =>
      expect(statusLines()).toEqual(["clear", "loading", "loaded", "loaded", "loaded", "loaded", "loaded"]),
    );

    await user.click(within(panel).getByText("empty"));
    expect(panel.querySelectorAll("tbody tr")).toHaveLength(0);
    expect(panel.querySelectorAll("thead tr")).toHaveLength(1);
    expect(statusBar()).toHaveTextContent("Dirs: 0");
    expect(statusBar()).toHaveTextContent("Files: 0");
  });

  it("keeps one row per entry when two names read alike, across moves", async () => {
    // Two ill-formed names both decode to U+FFFD.
    const record = (name: string, isDirectory = false) => ({
      name,
      is_directory: isDirectory,
      size: 1,
      time_modified: 0,
    });
    const listings: Record<string, object[]> = {
      "/work/odd": [record("d", true), record("\uFFFD"), record("\uFFFD")],
      "/work/odd/d": [record("x")],
    };
    host.on("read_directory", ({ path }: { path: string }) => JSON.stringify(listings[path] ?? []));
    const user = userEvent.setup();
    const { panel, header } = renderPanel({ path: "/work/odd" });
    await loaded(panel);
    expect(rowNames(panel)).toEqual(["d", "\uFFFD", "\uFFFD"]);
    const [top] = within(header()).getAllByRole("button");
    for (let round = 0; round < 2; round++) {
      await user.click(within(panel).getByText("d"));
      expect(rowNames(panel)).toEqual(["x"]);
      await user.click(top);
      expect(rowNames(panel)).toEqual(["d", "\uFFFD", "\uFFFD"]);
    }
  });

  it("looks a requested directory up in its own tree, once per new request", async () => {
    const { panel, rerender, statusBar, props } = renderPanel({ path: "/work/left" });
    await loaded(panel);
    const message = () => statusBar().querySelectorAll(".level-item")[1];

    rerender({ requestedCurrentDirectory: "docs" });
    expect(rowNames(panel)).toEqual(["deep", "readme.md"]);
    expect(message().textContent).toBe(".../docs");

    rerender({ requestedCurrentDirectory: "nope" });
    expect(rowNames(panel)).toEqual(["deep", "readme.md"]);
    expect(message().querySelector(".has-text-danger")).toHaveTextContent("'nope' is not part of this tree");

    rerender({ requestedCurrentDirectory: "b.txt" });
    expect(message().querySelector(".has-text-danger")).toHaveTextContent("'b.txt' is a file in this tree");

    rerender({ requestedCurrentDirectory: "" });
    expect(rowNames(panel)).toEqual(["docs", "empty", "A.txt", "b.txt"]);
    expect(message().textContent).toBe(".../");

    const before = statusLines().length;
    rerender({ requestedCurrentDirectory: "", options: { ...allShown } });
    expect(statusLines()).toHaveLength(before);
    expect(props.onChangeCurrentDirectory).not.toHaveBeenCalled();
  });

  it("forgets a request that came before its tree was loaded", async () => {
    const { panel } = renderPanel({ path: "/work/left", requestedCurrentDirectory: "docs" });
    await loaded(panel);
    expect(rowNames(panel)).toEqual(["docs", "empty", "A.txt", "b.txt"]);
  });

  it("fails with the listing's text for a missing directory and offers only the picker", async () => {
    const { props, header, body, statusBar } = renderPanel({ path: "/work/missing" });
    const text = "Failed to read directory: No such file or directory (os error 2)";
    expect(await within(body()).findByText(text)).toHaveClass("notification", "is-danger");
    expect(statusBar().querySelector(".has-text-danger")).toHaveTextContent("Error: " + text);
    expect(header().querySelector(".level-left .has-text-danger")).toHaveTextContent("/work/missing");
    const button = within(header()).getByRole("button");
    expect(button).not.toHaveAttribute("title");
    expect(button.querySelector("svg")).toHaveAttribute("data-icon", "folder-open");
    // The status effect writes its line after the error has rendered.
    await waitFor(() => expect(statusLines()).toEqual(["clear", "loading", "error"]));
    expect(props.onLoaded).toHaveBeenCalledExactlyOnceWith(undefined);
  });

  it.each([
    [
      "a refused host call shows its text",
      "Command plugin:path|resolve not allowed by ACL",
      "Command plugin:path|resolve not allowed by ACL",
    ],
    ["an error shows its message", new Error("broken"), "broken"],
    ["anything else its string form", 42, "42"],
  ])("%s", async (_, failure, shown) => {
    host.on("plugin:path|resolve", () => {
      throw failure;
    });
    const { body } = renderPanel({ path: "/work/left" });
    expect(await within(body()).findByText(shown)).toHaveClass("notification");
  });

  it("cancels through the loading status: the rest stays unread and the load ends in an error", async () => {
    const root = deferred();
    gateListings({ "/work/left": root.promise });
    const { props, header, body, statusBar } = renderPanel({ path: "/work/left" });
    const cancel = await within(header()).findByRole("button", { name: "Cancel" });
    expect(header()).toHaveTextContent("Loading. Press Cancel to interrupt.");
    expect(header().querySelector(".is-italic")).toHaveTextContent("Loading. Press Cancel to interrupt.");
    expect(cancel).toHaveAttribute("title", "Cancel loading the directory tree");
    expect(cancel).toHaveClass("button", "is-warning");
    expect(statusBar().querySelector(".is-italic")).toHaveTextContent("Loading /work/left...");

    await userEvent.click(cancel);
    expect(cancel).toHaveTextContent("Cancelled");
    expect(cancel).toBeDisabled();
    expect(statusLines()).toEqual(["clear", "loading"]);

    root.release();
    expect(await within(body()).findByText("Loading was cancelled")).toHaveClass("notification");
    expect(statusBar()).toHaveTextContent("Error: Loading was cancelled");
    expect(header().querySelector(".has-text-danger")).toHaveTextContent("/work/left");
    expect(host.callsOf("read_directory")).toEqual([{ path: "/work/left" }]);
    expect(props.onLoaded).toHaveBeenCalledExactlyOnceWith(undefined);
  });

  it("shows progress at most once per interval, strictly after it, and starts each load afresh", async () => {
    // Only the clock is faked, and it moves only when a listing is answered
    // (vi.waitFor would move it too).
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(10_000);
    host = installFakeHost({ tree: { "/t": { a: {}, b: {}, c: {}, d: {} } } });
    const gates: Record<string, ReturnType<typeof deferred>> = {
      "/t/b": deferred(),
      "/t/c": deferred(),
    };
    host.on("read_directory", async ({ path }: { path: string }) => {
      await gates[path]?.promise;
      vi.setSystemTime(Date.now() + 250);
      return host.listing(path);
    });
    const { panel, statusBar, header } = renderPanel({ path: "/t" });
    const shown = () => statusBar().textContent;

    // /t/b is reached exactly 500 ms after the start: not yet an update.
    await waitFor(() => expect(host.callsOf("read_directory")).toHaveLength(3));
    expect(shown()).toBe("Loading /t...");
    await act(async () => gates["/t/b"].release());
    await waitFor(() => expect(shown()).toBe("Loading /t/c..."));
    await act(async () => gates["/t/c"].release());
    await loaded(panel);
    // /t/d came 250 ms after /t/c's update.
    expect(statusLines().filter((s) => s === "loading")).toHaveLength(1);

    const again = deferred();
    gates["/t"] = again;
    await userEvent.click(within(header()).getByTitle("Refresh the current directory tree"));
    await waitFor(() => expect(shown()).toBe("Loading /t..."));
    await act(async () => again.release());
    await loaded(panel);
  });

  it("refreshes from the resolved root path and shows the root with the new contents", async () => {
    const user = userEvent.setup();
    const { panel, props, header } = renderPanel({ path: "left" });
    await loaded(panel);
    await user.click(within(panel).getByText("docs"));
    const first = vi.mocked(props.onLoaded!).mock.calls.at(-1)![0];
    host.add("/work/left/c.txt", file(5));

    await user.click(within(header()).getByTitle("Refresh the current directory tree"));
    await vi.waitFor(() => expect(rowNames(panel)).toContain("c.txt"));
    expect(host.callsOf("plugin:path|resolve")).toEqual([{ paths: ["left"] }, { paths: ["/work/left"] }]);
    expect(rowNames(panel)).toEqual(["docs", "empty", "A.txt", "b.txt", "c.txt"]);
    const second = vi.mocked(props.onLoaded!).mock.calls.at(-1)![0];
    expect(second).toBeInstanceOf(RootDirectory);
    expect(second).not.toBe(first);
  });

  it("closes to the clear status and hands undefined to onLoaded", async () => {
    const { panel, props, header, statusBar } = renderPanel({ path: "/work/left" });
    await loaded(panel);
    await userEvent.click(within(header()).getByTitle("Close the current directory tree"));
    expect(statusBar()).toHaveTextContent("No directory selected");
    expect(props.onLoaded).toHaveBeenLastCalledWith(undefined);
    await waitFor(() => expect(statusLines()).toEqual(["clear", "loading", "loaded", "clear"]));
    expect(panel.querySelector("table")).toBeNull();
  });

  it("drops a load that a newer path replaced", async () => {
    host.add("/work/right", { "r.txt": file(1) });
    const first = deferred();
    gateListings({ "/work/left": first.promise });
    const { panel, props, rerender } = renderPanel({ path: "/work/left" });
    await vi.waitFor(() => expect(host.callsOf("read_directory")).toHaveLength(1));
    rerender({ path: "/work/right" });
    await loaded(panel);
    await act(async () => first.release());
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(rowNames(panel)).toEqual(["r.txt"]);
    const trees = vi.mocked(props.onLoaded!).mock.calls.map(([tree]) => tree?.rootPath);
    expect(trees).toEqual([undefined, "/work/right"]);
    expect(host.callsOf("read_directory").map((args) => args.path)).toEqual(["/work/left", "/work/right"]);
  });
});

describe("FilePanel rows with a comparison", () => {
  it("tags each row with its state and hides the switched-off states but not the counts", async () => {
    host.add("/work/right", {
      docs: { "readme.md": file(11, 1000), deep: { "x.txt": file(1) } },
      "b.txt": file(1234567, 5),
      "A.txt": file(0, 0),
    });
    const right = await RootDirectory.load("/work/right", () => false);
    const { panel, props, rerender, statusBar } = renderPanel({ path: "/work/left" });
    await loaded(panel);
    const left = vi.mocked(props.onLoaded!).mock.calls.at(-1)![0] as RootDirectory;
    rerender({ diff: new TreeDiff(left, right, true, false) });

    const tag = (name: string) => within(panel).getByText(name).closest("tr")!.querySelector("td:nth-child(2) > div");
    expect(tag("docs")).toHaveTextContent("changed");
    expect(tag("docs")!.className).toBe("tag is-warning");
    expect(tag("empty")!.className).toBe("tag is-success");
    expect(tag("b.txt")).toHaveTextContent("unchanged");
    expect(tag("b.txt")!.className).toBe("tag is-white");

    rerender({ options: { ...allShown, showUnchanged: false } });
    expect(rowNames(panel)).toEqual(["docs", "empty"]);
    rerender({ options: { ...allShown, showChanged: false, showExtra: false } });
    expect(rowNames(panel)).toEqual(["A.txt", "b.txt"]);
    expect(statusBar()).toHaveTextContent("Dirs: 2");
    expect(statusBar()).toHaveTextContent("Files: 2");
  });
});

describe("FilePanel with a large directory", () => {
  // Three subdirectories and 1,200 files, named so that their order is plain;
  // every tenth file differs in size on the right.
  const big = () => {
    const contents: Record<string, ReturnType<typeof file> | Record<string, never>> = { d0: {}, d1: {}, d2: {} };
    for (let i = 0; i < 1200; i++) contents["f" + String(i).padStart(4, "0")] = file(i);
    return contents;
  };
  const nameAt = (i: number) => (i < 3 ? "d" + i : "f" + String(i - 3).padStart(4, "0"));

  beforeEach(() => {
    const right = big();
    for (let i = 0; i < 1200; i += 10) right["f" + String(i).padStart(4, "0")] = file(i + 1);
    host = installFakeHost({ tree: { "/big": big(), "/big2": right } });
  });

  const realRows = (panel: HTMLElement) => [...panel.querySelectorAll("tbody > tr:not(.spacer)")];
  const spacerHeights = (panel: HTMLElement) =>
    [...panel.querySelectorAll<HTMLElement>("tbody > tr.spacer")].map((row) => row.style.height || row.style.display);

  // Places the panel's table body so that row `row` is at the top of the page.
  function scrollTo(panel: HTMLElement, row: number) {
    const original = Element.prototype.getBoundingClientRect;
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return this.tagName === "TBODY" ? new DOMRect(0, -24 * row, 100, 24 * 1203) : original.call(this);
    });
    return act(async () => {
      panel.querySelector(".main")!.dispatchEvent(new Event("scroll"));
      await new Promise((resolve) => requestAnimationFrame(resolve));
    });
  }

  it("shows the rows near the visible part and keeps the rest's height and the stripes' order", async () => {
    const { panel } = renderPanel({ path: "/big" });
    await loaded(panel);
    const rows = realRows(panel);
    expect(rows.length).toBeGreaterThanOrEqual(100);
    expect(rows.length).toBeLessThan(300);
    expect(rowNames(panel).slice(0, 4)).toEqual(["d0", "d1", "d2", "f0000"]);
    expect(spacerHeights(panel)).toEqual([24 * (1203 - rows.length) + "px"]);
    expect(panel.querySelector(".status")).toHaveTextContent("Files: 1200");

    for (const top of [600, 601, 1190]) {
      await scrollTo(panel, top);
      const shown = realRows(panel);
      const first = Number(shown[0].querySelector("td")!.textContent!.slice(1)) + 3;
      expect(first).toBeLessThanOrEqual(top);
      expect(shown.map((row) => row.querySelector("td")!.textContent)).toEqual(shown.map((_, i) => nameAt(first + i)));
      if (top > 1100) expect(shown.at(-1)!.querySelector("td")!.textContent).toBe("f1199");
      // The row's place among the body's rows has the parity it has without the window.
      const place = [...panel.querySelector("tbody")!.children].indexOf(shown[0]) + 1;
      expect(place % 2).toBe((first + 1) % 2);
      expect(panel.querySelector<HTMLElement>("tbody > tr.spacer")!.style.height).toBe(24 * first + "px");
    }
  });

  it("leaves hidden rows out before choosing the shown ones", async () => {
    const [left, right] = await Promise.all([
      RootDirectory.load("/big", () => false),
      RootDirectory.load("/big2", () => false),
    ]);
    const diff = new TreeDiff(left, right, true, false);
    const { panel, rerender } = renderPanel({ path: "/big", diff });
    await loaded(panel);
    rerender({ options: { ...allShown, showUnchanged: false } });
    expect(rowNames(panel)).toEqual(Array.from({ length: 120 }, (_, i) => "f" + String(i * 10).padStart(4, "0")));
    expect(spacerHeights(panel)).toEqual([]);
    rerender({ options: { ...allShown, showChanged: false } });
    expect(rowNames(panel).slice(0, 5)).toEqual(["d0", "d1", "d2", "f0001", "f0002"]);
    expect(panel.querySelectorAll("tbody .tag.is-warning")).toHaveLength(0);
  });
});
