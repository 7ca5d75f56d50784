import { getName, getVersion } from "@shell/app";
import { getMatches } from "@shell/cli";
import * as os from "@shell/os";
import { getCurrentWindow } from "@shell/window";
import { failureText } from "./util/failureText";
import { getLatestVersion, VersionNumber } from "./version";

export interface OsInfo {
  arch: string;
  family: string;
  locale: string | null;
  platform: string;
  type: string;
  version: string;
}

// The parts of the main window's state that the start-up chain fills.
export interface StartupTarget {
  setAppName(name: string): void;
  setCurrentVersion(version: VersionNumber): void;
  setDark(dark: boolean): void;
  setLeftPath(path: string): void;
  setRightPath(path: string): void;
  setHelpText(text: string): void;
  setOsInfo(info: OsInfo): void;
  setLatestVersion(version: VersionNumber | undefined): void;
}

export function applyTheme(theme: string | null, setDark: (dark: boolean) => void): void {
  if (theme === null) return;
  setDark(theme === "dark");
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

// Rejects with the first host failure other than the command line's; the
// steps after it are not run.
export async function initializeApp(target: StartupTarget): Promise<void> {
  console.log("Initializing app");
  const version = await getVersion();
  const name = await getName();
  const appWindow = getCurrentWindow();
  await appWindow.setTitle(name + " v" + version);
  target.setCurrentVersion(new VersionNumber(version));
  target.setAppName(name);

  applyTheme(await appWindow.theme(), target.setDark);
  await appWindow.onThemeChanged((event) => applyTheme(event.payload, target.setDark));

  try {
    const { args } = await getMatches();
    const left = args.left?.value;
    if (nonEmptyText(left)) {
      console.log("Left path: " + left);
      target.setLeftPath(left);
    }
    const right = args.right?.value;
    if (nonEmptyText(right)) {
      console.log("Right path: " + right);
      target.setRightPath(right);
    }
    if (args.help) target.setHelpText(args.help.value as string);
  } catch (failure) {
    target.setHelpText(failureText(failure));
  }

  const arch = os.arch();
  const family = os.family();
  const locale = await os.locale();
  target.setOsInfo({ arch, family, locale, platform: os.platform(), type: os.type(), version: os.version() });

  void getLatestVersion(name).then(target.setLatestVersion, () => undefined);
}
