import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { file } from "./test/fakeHost";
import { commandLine, installAppHost, type AppHost, type AppHostOptions } from "./test/appHost";
import { getLatestVersion, promptForUpdate, VersionNumber } from "./version";

const constructed = vi.hoisted(() => ({ count: 0 }));

vi.mock("./version", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./version")>();
  return { ...actual, getLatestVersion: vi.fn(async () => undefined), promptForUpdate: vi.fn(async () => {}) };
});

vi.mock("./model/diff", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./model/diff")>();
  class CountedTreeDiff extends actual.TreeDiff {
    constructor(...args: ConstructorParameters<typeof actual.TreeDiff>) {
      super(...args);
      constructed.count++;
    }
  }
  return { ...actual, TreeDiff: CountedTreeDiff };
});

let host: AppHost;

beforeEach(() => {
  constructed.count = 0;
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.mocked(getLatestVersion).mockReset().mockResolvedValue(undefined);
  vi.mocked(promptForUpdate).mockReset();
});

const trees = {
  "/data/left": {
    docs: { "readme.md": file(10, 100), a: { b: { "c.txt": file(3, 7) } } },
    onlyLeft: {},
    "same.txt": file(5, 50),
    "timed.txt": file(5, 60),
  },
  "/data/right": {
    docs: { "readme.md": file(10, 100), a: { b: { "c.txt": file(4, 7) } } },
    onlyRight: {},
    "same.txt": file(5, 50),
    "timed.txt": file(5, 61),
  },
};

function renderApp(options: AppHostOptions = {}) {
  host = installAppHost({ tree: trees, ...options });
  const view = render(<App />);
  const root = view.container.querySelector(".app") as HTMLElement;
  const [left, right] = [...root.querySelectorAll(".main > .file-panel")] as HTMLElement[];
  return { root, left, right, toolbar: root.querySelector(".header > .level-right") as HTMLElement };
}

const started = () => waitFor(() => expect(host.callsOf("plugin:os|locale")).toHaveLength(1));
const both = async (left: HTMLElement, right: HTMLElement) => {
  await within(left).findByRole("table");
  await within(right).findByRole("table");
};
const button = (toolbar: HTMLElement, name: string) => within(toolbar).getByRole("button", { name });
const tagOf = (panel: HTMLElement, name: string) =>
  within(panel).getByText(name).closest("tr")!.querySelector("td:nth-child(2)")!.textContent;
const rowNames = (panel: HTMLElement) =>
  [...panel.querySelectorAll("tbody tr")].map((row) => row.querySelector("td")!.textContent);

describe("App toolbar", () => {
  it("shows four groups at start with the switches' initial looks", async () => {
    const { root, toolbar } = renderApp();
    await started();
    expect(root).toHaveClass("app", "debug-NOT");
    expect(root.querySelector(":scope > .header")).toHaveClass("header", "level", "is-mobile");
    const groups = [...toolbar.querySelectorAll(":scope > .level-item")];
    expect(groups).toHaveLength(4);
    expect(groups.map((g) => g.firstElementChild!.className)).toEqual([
      "buttons are-small has-addons",
      "buttons are-small has-addons",
      "buttons are-small has-addons",
      "buttons are-small",
    ]);

    const looks = [...toolbar.querySelectorAll("button")].map((b) => [
      b.className,
      b.title,
      b.textContent,
      b.querySelector("svg")?.getAttribute("data-prefix") + " " + b.querySelector("svg")?.getAttribute("data-icon"),
    ]);
    expect(looks).toEqual([
      ["button is-light", "Switch dark/light mode", "Light", "far sun"],
      ["button is-info", "Compare files by size", "Size", "fas ruler"],
      ["button is-info is-light", "Compare files by time", "Time", "far clock"],
      ["button is-dark", "Show/Hide unchanged files", "Unchanged", "far eye"],
      ["button is-warning", "Show/Hide changed files", "Changed", "far eye"],
      ["button is-success", "Show/Hide extra files", "Extra", "far eye"],
      ["button is-info", "Show a report of the differences", "", "fas chart-line"],
    ]);
    expect(button(toolbar, "Show a report of the differences")).toBeDisabled();
  });

  it("toggles each switch's look", async () => {
    const user = userEvent.setup();
    const { toolbar } = renderApp();
    await started();
    const cases: [string, string, string][] = [
      ["Size", "button is-info is-light", "ruler"],
      ["Time", "button is-info", "clock"],
      ["Unchanged", "button is-light", "eye-slash"],
      ["Changed", "button is-warning is-light", "eye-slash"],
      ["Extra", "button is-success is-light", "eye-slash"],
    ];
    for (const [name, classes, icon] of cases) {
      await user.click(button(toolbar, name));
      expect(button(toolbar, name).className).toBe(classes);
      expect(button(toolbar, name).querySelector("svg")).toHaveAttribute("data-icon", icon);
    }
  });

  it("switches the page and the window between light and dark without waiting", async () => {
    const user = userEvent.setup();
    const { toolbar } = renderApp({ systemTheme: "dark" });
    await started();
    expect(document.documentElement).toHaveAttribute("data-theme", "light");
    expect(host.theme()).toBe("light");
    host.changeSystemTheme("dark");

    host.on("plugin:window|set_theme", () => new Promise(() => {}));
    await user.click(button(toolbar, "Light"));
    const dark = button(toolbar, "Dark");
    expect(dark.className).toBe("button is-dark");
    expect(dark.querySelector("svg")).toHaveAttribute("data-icon", "moon");
    expect(document.documentElement).toHaveAttribute("data-theme", "dark");
    expect(host.callsOf("plugin:window|set_theme").at(-1)).toEqual({ label: "main", value: "dark" });

    await user.click(dark);
    expect(document.documentElement).toHaveAttribute("data-theme", "light");
    expect(host.callsOf("plugin:window|set_theme").at(-1)).toEqual({ label: "main", value: "light" });
  });

  it.each([
    ["0.7.2", true],
    ["0.8.0", true],
    ["0.7.1", false],
    ["0.7.0", false],
    ["1.2", false],
    [undefined, false],
  ])("with a latest version of %s shows the update button: %s", async (latest, shown) => {
    vi.mocked(getLatestVersion).mockResolvedValue(latest === undefined ? undefined : new VersionNumber(latest));
    const { toolbar } = renderApp();
    await started();
    await waitFor(() => expect(getLatestVersion).toHaveBeenCalledWith("Kestrova"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(within(toolbar).queryByTitle("An update is available") !== null).toBe(shown);
  });

  it("has six groups with help and update, which call alert and promptForUpdate", async () => {
    const latest = new VersionNumber("0.8.0");
    vi.mocked(getLatestVersion).mockResolvedValue(latest);
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    const user = userEvent.setup();
    const { toolbar } = renderApp({
      matches: { args: { help: { value: "Usage: kestrova", occurrences: 1 } }, subcommand: null },
    });
    const update = await within(toolbar).findByTitle("An update is available");
    expect(update.className).toBe("button is-info");
    expect(update.querySelector("svg")).toHaveAttribute("data-icon", "circle-up");
    expect(toolbar.querySelectorAll(":scope > .level-item")).toHaveLength(6);
    const help = button(toolbar, "?");
    expect(help.className).toBe("button is-danger");
    expect(help).not.toHaveAttribute("title");

    await user.click(help);
    expect(alert).toHaveBeenCalledWith("Usage: kestrova");
    await user.click(update);
    expect(promptForUpdate).toHaveBeenCalledWith(latest, "Kestrova");
  });
});

describe("App comparison", () => {
  it("loads both command-line trees, tags rows and rolls a deep change up", async () => {
    const user = userEvent.setup();
    const { left, right, toolbar } = renderApp({ matches: commandLine("/data/left", "/data/right") });
    await both(left, right);
    await waitFor(() => expect(tagOf(left, "docs")).toBe("changed"));
    expect(tagOf(left, "onlyLeft")).toBe("extra");
    expect(tagOf(right, "onlyRight")).toBe("extra");
    expect(tagOf(left, "same.txt")).toBe("unchanged");
    expect(tagOf(left, "timed.txt")).toBe("unchanged");
    expect(button(toolbar, "Show a report of the differences")).toBeEnabled();

    await user.click(within(left).getByText("docs"));
    expect(tagOf(left, "a")).toBe("changed");
    expect(rowNames(right)).toEqual(["a", "readme.md"]);
    await user.click(within(right).getByText("a"));
    expect(rowNames(left)).toEqual(["b"]);
    expect(tagOf(left, "b")).toBe("changed");
    await user.click(within(left).getByText("b"));
    expect(tagOf(right, "c.txt")).toBe("changed");
    expect(constructed.count).toBe(1);
  });

  it("rebuilds the comparison for the compare switches only", async () => {
    const user = userEvent.setup();
    const { left, right, toolbar } = renderApp({ matches: commandLine("/data/left", "/data/right") });
    await both(left, right);
    await waitFor(() => expect(tagOf(left, "timed.txt")).toBe("unchanged"));
    expect(constructed.count).toBe(1);

    await user.click(button(toolbar, "Unchanged"));
    expect(rowNames(left)).toEqual(["docs", "onlyLeft"]);
    expect(left.querySelector(".status")).toHaveTextContent("Files: 2");
    await user.click(button(toolbar, "Unchanged"));
    await user.click(button(toolbar, "Light"));
    await user.click(within(left).getByText("docs"));
    await user.click(within(left).getByTitle("Go to the top of the directory tree"));
    expect(constructed.count).toBe(1);

    await user.click(button(toolbar, "Time"));
    expect(constructed.count).toBe(2);
    expect(tagOf(left, "timed.txt")).toBe("changed");
    await user.click(button(toolbar, "Size"));
    await user.click(button(toolbar, "Time"));
    expect(constructed.count).toBe(4);
    expect(tagOf(left, "timed.txt")).toBe("unchanged");
    expect(tagOf(left, "docs")).toBe("unchanged");
    expect(tagOf(left, "onlyLeft")).toBe("extra");
  });

  it("browses in step: the other panel shows the same place or says why not", async () => {
    const user = userEvent.setup();
    const { left, right } = renderApp({ matches: commandLine("/data/left", "/data/right") });
    await both(left, right);
    const lines = () => vi.mocked(console.log).mock.calls.map((c) => String(c[0]));
    const count = (name: string) =>
      lines().filter((l) => l === "FilePanel '" + name + "': status changed to 'loaded'").length;
    const [leftBefore, rightBefore] = [count("Left"), count("Right")];

    await user.click(within(left).getByText("onlyLeft"));
    expect(count("Left") - leftBefore).toBe(2);
    expect(count("Right") - rightBefore).toBe(1);
    expect(right.querySelector(".status .has-text-danger")).toHaveTextContent("'onlyLeft' is not part of this tree");
    expect(rowNames(right)).toEqual(["docs", "onlyRight", "same.txt", "timed.txt"]);
  });

  it("opens the report only while a comparison exists and closes it by both buttons", async () => {
    const user = userEvent.setup();
    const { left, right, toolbar } = renderApp({ matches: commandLine("/data/left", "/data/right") });
    await both(left, right);
    const modal = () => document.querySelector("#root > .modal, body > div > .modal");
    await user.click(button(toolbar, "Show a report of the differences"));
    expect(modal()).toHaveClass("modal", "is-active", "is-fullheight", "is-fullwidth");
    expect(modal()!.previousElementSibling).toHaveClass("app");
    expect(screen.getByText("Differences between 'left' and 'right'")).toBeInTheDocument();

    await user.click(modal()!.querySelector(".modal-background")!);
    expect(modal()).not.toBeNull();
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(modal()).toBeNull();

    await user.click(button(toolbar, "Show a report of the differences"));
    await user.click(screen.getByRole("button", { name: "close" }));
    expect(modal()).toBeNull();

    await user.click(within(right).getByTitle("Close the current directory tree"));
    expect(button(toolbar, "Show a report of the differences")).toBeDisabled();
  });

  it("keeps the previous comparison while a panel loads and after its load fails", async () => {
    const user = userEvent.setup();
    const { left, right, toolbar } = renderApp({ matches: commandLine("/data/left", "/data/right") });
    await both(left, right);
    host.on("plugin:dialog|open", () => "/data/missing");
    await user.click(within(right).getByTitle("Close the current directory tree"));
    await user.click(within(right).getByTitle("Open an directory tree"));
    await within(right).findByText(/^Failed to read directory: /);
    expect(button(toolbar, "Show a report of the differences")).toBeDisabled();
    expect(tagOf(left, "docs")).toBe("-");
  });
});
