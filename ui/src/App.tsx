import { faCircleUp, faClock, faMoon, faSun } from "@fortawesome/free-regular-svg-icons";
import { faChartLine, faRuler } from "@fortawesome/free-solid-svg-icons";
import { FontAwesomeIcon } from "@fortawesome/react-fontawesome";
import { getCurrentWindow } from "@shell/window";
import { useEffect, useMemo, useRef, useState } from "react";
import { DiffReport } from "./components/report/DiffReport";
import type { DiffOptions } from "./model/options";
import { failureText } from "./util/failureText";
import { FilePanel } from "./components/panel/FilePanel";
import { ToggleIcon, VisibilityIcon } from "./components/toolbar/icons";
import { ToolbarToggle } from "./components/toolbar/ToolbarToggle";
import { TreeDiff } from "./model/diff";
import type { RootDirectory } from "./model/tree";
import { initializeApp, type OsInfo } from "./startup";
import { promptForUpdate, type VersionNumber } from "./version";

function describeOs(info: OsInfo | undefined): string {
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

const initialOptions: DiffOptions = {
  showUnchanged: true,
  showChanged: true,
  showExtra: true,
  compareSize: true,
  compareTime: false,
};

export function App() {
  const [appName, setAppName] = useState<string | undefined>(undefined);
  const [currentVersion, setCurrentVersion] = useState<VersionNumber | undefined>(undefined);
  const [latestVersion, setLatestVersion] = useState<VersionNumber | undefined>(undefined);
  const [osInfo, setOsInfo] = useState<OsInfo | undefined>(undefined);
  const [leftTree, setLeftTree] = useState<RootDirectory | undefined>(undefined);
  const [rightTree, setRightTree] = useState<RootDirectory | undefined>(undefined);
  const [leftPath, setLeftPath] = useState<string | undefined>(undefined);
  const [rightPath, setRightPath] = useState<string | undefined>(undefined);
  const [helpText, setHelpText] = useState<string | undefined>(undefined);
  const [dark, setDark] = useState(false);
  const [options, setOptions] = useState<DiffOptions>(initialOptions);
  const [requestedCurrentDirectory, setRequestedCurrentDirectory] = useState<string | undefined>(undefined);
  const [reportVisible, setReportVisible] = useState(false);
  const initialized = useRef(false);

  const toggle = (option: keyof DiffOptions) => setOptions((current) => ({ ...current, [option]: !current[option] }));
  const { compareSize, compareTime } = options;

  const diff = useMemo(
    () => (leftTree && rightTree ? new TreeDiff(leftTree, rightTree, compareSize, compareTime) : undefined),
    [leftTree, rightTree, compareSize, compareTime],
  );

  // Declared before the start-up chain so that the window is asked for the
  // light theme before the chain reads the window's theme.
  useEffect(() => {
    const theme = dark ? "dark" : "light";
    document.documentElement.setAttribute("data-theme", theme);
    getCurrentWindow()
      .setTheme(theme)
      .catch(() => undefined);
  }, [dark]);

  useEffect(() => {
    // Strict mode runs mount effects twice in development; the chain once.
    if (initialized.current) return;
    initialized.current = true;
    initializeApp({
      setAppName,
      setCurrentVersion,
      setDark,
      setLeftPath,
      setRightPath,
      setHelpText,
      setOsInfo,
      setLatestVersion,
    }).catch((failure: unknown) => console.error("Start-up failed: " + failureText(failure)));
  }, []);

  const tooltip =
    appName !== undefined && currentVersion !== undefined
      ? appName + " version " + currentVersion.asString() + describeOs(osInfo)
      : "";
  const showHelp = typeof helpText === "string" && helpText !== "";
  const showUpdate =
    latestVersion !== undefined && currentVersion !== undefined && latestVersion.value() > currentVersion.value();

  return (
    <>
      <div className="app debug-NOT">
        <div className="header level is-mobile">
          <div className="level-left">
            <div className="level-item">
              <h1 className="title" title={tooltip}>
                {appName}
              </h1>
            </div>
          </div>
          <div className="level-right">
            <div className="level-item">
              <div className="buttons are-small has-addons">
                <ToolbarToggle
                  on={dark}
                  onToggle={() => setDark(!dark)}
                  title="Switch dark/light mode"
                  icon={<ToggleIcon state={dark} trueIcon={faMoon} falseIcon={faSun} />}
                  label={dark ? "Dark" : "Light"}
                />
              </div>
            </div>
            <div className="level-item">
              <div className="buttons are-small has-addons">
                <ToolbarToggle
                  on={options.compareSize}
                  onToggle={() => toggle("compareSize")}
                  title="Compare files by size"
                  colour="info"
                  icon={
                    <span className="icon">
                      <FontAwesomeIcon icon={faRuler} />
                    </span>
                  }
                  label="Size"
                />
                <ToolbarToggle
                  on={options.compareTime}
                  onToggle={() => toggle("compareTime")}
                  title="Compare files by time"
                  colour="info"
                  icon={
                    <span className="icon">
                      <FontAwesomeIcon icon={faClock} />
                    </span>
                  }
                  label="Time"
                />
              </div>
            </div>
            <div className="level-item">
              <div className="buttons are-small has-addons">
                <ToolbarToggle
                  on={options.showUnchanged}
                  onToggle={() => toggle("showUnchanged")}
                  title="Show/Hide unchanged files"
                  icon={<VisibilityIcon state={options.showUnchanged} />}
                  label="Unchanged"
                />
                <ToolbarToggle
                  on={options.showChanged}
                  onToggle={() => toggle("showChanged")}
                  title="Show/Hide changed files"
                  colour="warning"
                  icon={<VisibilityIcon state={options.showChanged} />}
                  label="Changed"
                />
                <ToolbarToggle
                  on={options.showExtra}
                  onToggle={() => toggle("showExtra")}
                  title="Show/Hide extra files"
                  colour="success"
                  icon={<VisibilityIcon state={options.showExtra} />}
                  label="Extra"
                />
              </div>
            </div>
            {showHelp && (
              <div className="level-item">
                <div className="buttons are-small">
                  <button className="button is-danger" onClick={() => window.alert(helpText)}>
                    ?
                  </button>
                </div>
              </div>
            )}
            <div className="level-item">
              <div className="buttons are-small">
                <button
                  className="button is-info"
                  title="Show a report of the differences"
                  disabled={diff === undefined}
                  onClick={() => setReportVisible(true)}
                >
                  <span className="icon">
                    <FontAwesomeIcon icon={faChartLine} />
                  </span>
                </button>
              </div>
            </div>
            {showUpdate && (
              <div className="level-item">
                <div className="buttons are-small">
                  <button
                    className="button is-info"
                    title="An update is available"
                    onClick={() => void promptForUpdate(latestVersion, appName)}
                  >
                    <span className="icon">
                      <FontAwesomeIcon icon={faCircleUp} />
                    </span>
                  </button>
                </div>
              </div>
            )}
          </div>
        </div>
        <div className="main">
          <FilePanel
            name="Left"
            path={leftPath}
            onLoaded={setLeftTree}
            diff={diff}
            options={options}
            requestedCurrentDirectory={requestedCurrentDirectory}
            onChangeCurrentDirectory={setRequestedCurrentDirectory}
          />
          <FilePanel
            name="Right"
            path={rightPath}
            onLoaded={setRightTree}
            diff={diff}
            options={options}
            requestedCurrentDirectory={requestedCurrentDirectory}
            onChangeCurrentDirectory={setRequestedCurrentDirectory}
          />
        </div>
      </div>
      {reportVisible && diff && (
        <div className="modal is-active is-fullheight is-fullwidth">
          <div className="modal-background"></div>
          <div className="modal-content">
            <DiffReport diff={diff} onClose={() => setReportVisible(false)} />
          </div>
          <button className="modal-close is-large" aria-label="close" onClick={() => setReportVisible(false)}></button>
        </div>
      )}
    </>
  );
}

export default App;
