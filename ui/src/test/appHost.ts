// The fake host with the platform services the main window uses: the
// application's name and version, the window's title and theme (a theme once
// set is kept and silences the system's changes), the theme-changed event,
// the command line, the locale and the message boxes.
import type { CliMatches } from "@shell/cli";
import { installFakeHost, type FakeHost, type FakeHostOptions } from "./fakeHost";

export interface AppHostOptions extends FakeHostOptions {
  // The reply of cli_matches; a function may throw to refuse the command line.
  matches?: CliMatches | (() => CliMatches);
  systemTheme?: "light" | "dark";
  locale?: string | null;
}

export interface AppHost extends FakeHost {
  // The theme that the window holds now.
  theme(): "light" | "dark";
  // The system switches light/dark; the event reaches the page only while
  // no theme was set.
  changeSystemTheme(theme: "light" | "dark"): void;
}

export function commandLine(left?: string, right?: string): CliMatches {
  const match = (value?: string) => (value === undefined ? { value: null, occurrences: 0 } : { value, occurrences: 1 });
  return { args: { left: match(left), right: match(right) }, subcommand: null };
}

export function installAppHost(options: AppHostOptions = {}): AppHost {
  const host = installFakeHost(options) as AppHost;
  let systemTheme = options.systemTheme ?? "light";
  let setTheme: "light" | "dark" | null = null;
  const listeners: number[] = [];
  let nextListener = 1;

  host.on("plugin:app|version", () => "0.7.1");
  host.on("plugin:app|name", () => "Kestrova");
  host.on("plugin:window|set_title", () => null);
  host.on("plugin:window|theme", () => setTheme ?? systemTheme);
  host.on("plugin:window|set_theme", ({ value }: { value: "light" | "dark" | null }) => {
    setTheme = value;
    return null;
  });
  host.on("plugin:event|listen", ({ handler }: { handler: number }) => {
    listeners.push(handler);
    return nextListener++;
  });
  host.on("plugin:cli|cli_matches", () => {
    const matches = options.matches ?? commandLine();
    return typeof matches === "function" ? matches() : matches;
  });
  host.on("plugin:os|locale", () => (options.locale === undefined ? "en-US" : options.locale));
  host.on("plugin:dialog|message", () => "Ok");

  host.theme = () => setTheme ?? systemTheme;
  host.changeSystemTheme = (theme) => {
    systemTheme = theme;
    if (setTheme !== null) return;
    for (const id of listeners) host.runCallback(id, { event: "shell://theme-changed", payload: theme, id });
  };
  return host;
}
