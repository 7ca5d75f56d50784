import { render, waitFor, within } from "@testing-library/react";
import { StrictMode } from "react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { App } from "./App";
import { applyTheme } from "./startup";
import { file } from "./test/fakeHost";
import { commandLine, installAppHost, type AppHost, type AppHostOptions } from "./test/appHost";
import { getLatestVersion } from "./version";

vi.mock("./version", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./version")>();
  return { ...actual, getLatestVersion: vi.fn(async () => undefined) };
});

let host: AppHost;
let log: MockInstance<typeof console.log>;

beforeEach(() => {
  log = vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.mocked(getLatestVersion).mockClear();
});

const chain = [
  "plugin:app|version",
  "plugin:app|name",
  "plugin:window|set_title",
  "plugin:window|theme",
  "plugin:event|listen",
  "plugin:cli|cli_matches",
  "plugin:os|locale",
];

function renderApp(options: AppHostOptions = {}, prepare: (host: AppHost) => void = () => {}) {
  host = installAppHost({ tree: { "/data/l": { "x.txt": file(1) }, "/data/r": {} }, ...options });
  prepare(host);
  const { container } = render(<App />);
  const heading = container.querySelector("h1.title") as HTMLElement;
  const toolbar = container.querySelector(".header > .level-right") as HTMLElement;
  return { container, heading, toolbar };
}

const lines = () => log.mock.calls.map((call) => String(call[0]));
const commands = () =>
  host.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith("plugin:") && !cmd.startsWith("plugin:path"));
const settled = () => new Promise((resolve) => setTimeout(resolve, 10));

describe("start-up chain", () => {
  it("sets the light theme, then runs its steps in order and fills the heading", async () => {
    const { heading } = renderApp({ systemTheme: "dark" });
    await waitFor(() => expect(getLatestVersion).toHaveBeenCalledWith("Kestrova"));
    expect(commands()).toEqual(["plugin:window|set_theme", ...chain]);
    expect(host.callsOf("plugin:window|set_theme")).toEqual([{ label: "main", value: "light" }]);
    expect(host.callsOf("plugin:window|set_title")).toEqual([{ label: "main", value: "Kestrova v0.7.1" }]);
    expect(host.callsOf("plugin:event|listen")).toEqual([
      { event: "shell://theme-changed", target: { kind: "Window", label: "main" }, handler: expect.any(Number) },
    ]);
    expect(lines()).toEqual([
      "FilePanel 'Left': status changed to 'clear'",
      "FilePanel 'Right': status changed to 'clear'",
      "Initializing app",
    ]);
    expect(heading).toHaveTextContent("Kestrova");
    expect(heading).toHaveAttribute("title", "Kestrova version 0.7.1 on linux/unix [x86_64] (linux v6.1.0) - en-US");
    expect(document.documentElement).toHaveAttribute("data-theme", "light");
    expect(host.callsOf("read_directory")).toEqual([]);
  });

  it("sets the window title before the heading shows the name", async () => {
    let finishTitle!: () => void;
    const { heading } = renderApp({}, (h) => {
      h.on(
        "plugin:window|set_title",
        () =>
          new Promise<null>((resolve) => {
            finishTitle = () => resolve(null);
          }),
      );
    });
    await waitFor(() => expect(host.callsOf("plugin:window|set_title")).toHaveLength(1));
    await settled();
    expect(heading).toBeEmptyDOMElement();
    expect(heading).toHaveAttribute("title", "");
    finishTitle();
    await waitFor(() => expect(heading).toHaveTextContent("Kestrova"));
  });

  it.each([
    ["plugin:app|version", "", ""],
    ["plugin:app|name", "", ""],
    ["plugin:window|set_title", "", ""],
    ["plugin:window|theme", "Kestrova", "Kestrova version 0.7.1"],
    ["plugin:event|listen", "Kestrova", "Kestrova version 0.7.1"],
    ["plugin:os|locale", "Kestrova", "Kestrova version 0.7.1"],
  ])("stops when %s fails and writes the failure as an error line", async (failing, name, tooltip) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const help = { args: { help: { value: "help", occurrences: 1 } }, subcommand: null };
    const { heading, toolbar } = renderApp({ matches: help }, (h) => {
      h.on(failing, () => {
        throw "Command " + failing + " not allowed by ACL";
      });
    });
    await waitFor(() => expect(host.callsOf(failing)).toHaveLength(1));
    await settled();
    expect(commands().slice(1)).toEqual(chain.slice(0, chain.indexOf(failing) + 1));
    expect(heading.textContent).toBe(name);
    expect(heading).toHaveAttribute("title", tooltip);
    expect(getLatestVersion).not.toHaveBeenCalled();
    const cliRan = chain.indexOf(failing) > chain.indexOf("plugin:cli|cli_matches");
    expect(within(toolbar).queryByRole("button", { name: "?" }) !== null).toBe(cliRan);
    expect(errors.mock.calls).toEqual([["Start-up failed: Command " + failing + " not allowed by ACL"]]);
  });

  it("loads both command-line paths, left first", async () => {
    const { container } = renderApp({ matches: commandLine("/data/l", "/data/r") });
    await waitFor(() => expect(container.querySelectorAll("table")).toHaveLength(2));
    expect(lines().filter((l) => /^(Left|Right) path: /.test(l))).toEqual([
      "Left path: /data/l",
      "Right path: /data/r",
    ]);
    expect(host.callsOf("plugin:path|resolve").map((a) => a.paths[0])).toEqual(["/data/l", "/data/r"]);
  });

  it("with no arguments loads nothing and shows no help button", async () => {
    const { toolbar } = renderApp();
    await waitFor(() => expect(getLatestVersion).toHaveBeenCalled());
    expect(within(toolbar).queryByRole("button", { name: "?" })).toBeNull();
    expect(lines().some((l) => l.includes(" path: "))).toBe(false);
    expect(host.callsOf("plugin:path|resolve")).toEqual([]);
  });

  it.each([
    [
      "a help request shows its text",
      { args: { help: { value: "Kestrova - visually compare", occurrences: 1 } }, subcommand: null },
      "Kestrova - visually compare",
    ],
    ["a version request shows nothing", { args: { version: { value: null, occurrences: 1 } }, subcommand: null }, null],
  ])("%s and loads nothing", async (_, matches, shown) => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    const { toolbar } = renderApp({ matches });
    await waitFor(() => expect(getLatestVersion).toHaveBeenCalled());
    const help = within(toolbar).queryByRole("button", { name: "?" });
    expect(help !== null).toBe(shown !== null);
    if (help) {
      await userEvent.click(help);
      expect(alert).toHaveBeenCalledExactlyOnceWith(shown);
    }
    expect(host.callsOf("plugin:path|resolve")).toEqual([]);
  });

  it.each([
    [
      "a refusal text",
      "failed to parse arguments: error: unexpected argument 'c' found",
      "failed to parse arguments: error: unexpected argument 'c' found",
    ],
    ["an error", new Error("parser broke"), "parser broke"],
  ])("puts %s of a refused command line behind the help button and goes on", async (_, failure, shown) => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    const { toolbar } = renderApp({
      matches: () => {
        throw failure;
      },
    });
    await userEvent.click(await within(toolbar).findByRole("button", { name: "?" }));
    expect(alert).toHaveBeenCalledWith(shown);
    await waitFor(() => expect(getLatestVersion).toHaveBeenCalled());
    expect(host.callsOf("plugin:path|resolve")).toEqual([]);
  });

  it("follows the window's theme and its change events", async () => {
    const { toolbar } = renderApp();
    await waitFor(() => expect(getLatestVersion).toHaveBeenCalled());
    const [{ handler }] = host.callsOf("plugin:event|listen");
    host.runCallback(handler, { event: "shell://theme-changed", payload: "dark", id: 1 });
    await waitFor(() => expect(document.documentElement).toHaveAttribute("data-theme", "dark"));
    expect(within(toolbar).getByRole("button", { name: "Dark" })).toBeInTheDocument();
    host.runCallback(handler, { event: "shell://theme-changed", payload: "light", id: 1 });
    await waitFor(() => expect(document.documentElement).toHaveAttribute("data-theme", "light"));
  });

  it("runs once under strict mode's doubled mount effects", async () => {
    host = installAppHost();
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    await waitFor(() => expect(getLatestVersion).toHaveBeenCalled());
    await settled();
    expect(host.callsOf("plugin:app|version")).toHaveLength(1);
    expect(lines().filter((l) => l === "Initializing app")).toHaveLength(1);
  });

  it("puts a null locale into the tooltip unchanged", async () => {
    const { heading } = renderApp({ locale: null });
    await waitFor(() => expect(heading.title).toMatch(/ - null$/));
  });
});

describe("applyTheme", () => {
  it.each([
    ["dark", [true]],
    ["light", [false]],
    ["other", [false]],
    [null, []],
  ])("of %s", (theme, calls) => {
    const setDark = vi.fn();
    applyTheme(theme, setDark);
    expect(setDark.mock.calls.map(([dark]) => dark)).toEqual(calls);
  });
});
