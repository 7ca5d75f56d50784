import { useMemo, useState } from "react";
import { FilePanel } from "./components/panel/FilePanel";
import { ReportModal } from "./components/report/ReportModal";
import { Toolbar, type SwitchKey } from "./components/toolbar/Toolbar";
import { useStartup } from "./hooks/useStartup";
import { useTheme } from "./hooks/useTheme";
import { TreeDiff } from "./model/diff";
import type { DiffOptions } from "./model/options";
import type { RootDirectory } from "./model/tree";
import type { OsInfo } from "./startup";
import { promptForUpdate, type VersionNumber } from "./version";

// A null locale is put in as "null", as the product has it.
function osDescription(info: OsInfo | undefined): string {
  if (!info) return "";
  return (
    " on " +
    info.type +
    "/" +
    info.family +
    " [" +
    info.arch +
    "] (" +
    info.platform +
    " v" +
    info.version +
    ") - " +
    info.locale
  );
}

// Empty until the start-up chain knows the name and the version.
function headingTooltip(appName: string | undefined, version: VersionNumber | undefined, osInfo: OsInfo | undefined) {
  return appName !== undefined && version !== undefined
    ? appName + " version " + version.asString() + osDescription(osInfo)
    : "";
}

const initialOptions: DiffOptions = {
  showUnchanged: true,
  showChanged: true,
  showExtra: true,
  compareSize: true,
  compareTime: false,
};

export function App() {
  // The theme's hook comes first: its effect asks the window for the light
  // theme before the start-up chain reads the window's theme.
  const [dark, setDark] = useTheme();
  const { appName, currentVersion, latestVersion, osInfo, leftPath, rightPath, helpText } = useStartup(setDark);
  const [leftTree, setLeftTree] = useState<RootDirectory | undefined>(undefined);
  const [rightTree, setRightTree] = useState<RootDirectory | undefined>(undefined);
  const [options, setOptions] = useState<DiffOptions>(initialOptions);
  const [requestedCurrentDirectory, setRequestedCurrentDirectory] = useState<string | undefined>(undefined);
  const [reportVisible, setReportVisible] = useState(false);

  const toggle = (key: SwitchKey) => {
    if (key === "dark") setDark(!dark);
    else setOptions((current) => ({ ...current, [key]: !current[key] }));
  };
  const { compareSize, compareTime } = options;

  const diff = useMemo(
    () => (leftTree && rightTree ? new TreeDiff(leftTree, rightTree, compareSize, compareTime) : undefined),
    [leftTree, rightTree, compareSize, compareTime],
  );

  const update =
    latestVersion !== undefined && currentVersion !== undefined && latestVersion.value() > currentVersion.value()
      ? () => void promptForUpdate(latestVersion, appName)
      : undefined;
  const panel = {
    diff,
    options,
    requestedCurrentDirectory,
    onChangeCurrentDirectory: setRequestedCurrentDirectory,
  };

  return (
    <>
      {/* debug-NOT, as the product has it: the outline rule for .app.debug stays off. Do not rename. */}
      <div className="app debug-NOT">
        <div className="header level is-mobile">
          <div className="level-left">
            <div className="level-item">
              <h1 className="title" title={headingTooltip(appName, currentVersion, osInfo)}>
                {appName}
              </h1>
            </div>
          </div>
          <div className="level-right">
            <Toolbar
              switches={{ dark, ...options }}
              onToggle={toggle}
              helpText={helpText}
              onShowReport={diff === undefined ? undefined : () => setReportVisible(true)}
              onUpdate={update}
            />
          </div>
        </div>
        <div className="main">
          <FilePanel name="Left" path={leftPath} onLoaded={setLeftTree} {...panel} />
          <FilePanel name="Right" path={rightPath} onLoaded={setRightTree} {...panel} />
        </div>
      </div>
      {reportVisible && diff && <ReportModal diff={diff} onClose={() => setReportVisible(false)} />}
    </>
  );
}

export default App;
