import { useEffect, useRef, useState } from "react";
import { initializeApp, type OsInfo } from "../startup";
import { failureText } from "../util/failureText";
import type { VersionNumber } from "../version";

// What the start-up chain learns from the host; each value stays unset until
// the chain (or the version check) has it.
export interface StartupState {
  appName: string | undefined;
  currentVersion: VersionNumber | undefined;
  latestVersion: VersionNumber | undefined;
  osInfo: OsInfo | undefined;
  leftPath: string | undefined;
  rightPath: string | undefined;
  helpText: string | undefined;
}

// Runs the start-up chain once, at mount; the theme it reads goes to setDark.
export function useStartup(setDark: (dark: boolean) => void): StartupState {
  const [appName, setAppName] = useState<string | undefined>(undefined);
  const [currentVersion, setCurrentVersion] = useState<VersionNumber | undefined>(undefined);
  const [latestVersion, setLatestVersion] = useState<VersionNumber | undefined>(undefined);
  const [osInfo, setOsInfo] = useState<OsInfo | undefined>(undefined);
  const [leftPath, setLeftPath] = useState<string | undefined>(undefined);
  const [rightPath, setRightPath] = useState<string | undefined>(undefined);
  const [helpText, setHelpText] = useState<string | undefined>(undefined);
  const initialized = useRef(false);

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
  }, [setDark]);

  return { appName, currentVersion, latestVersion, osInfo, leftPath, rightPath, helpText };
}
