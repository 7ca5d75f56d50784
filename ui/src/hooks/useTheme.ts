import { getCurrentWindow } from "@shell/window";
import { useEffect, useState } from "react";

// The page's light or dark theme, written to the page and to the window at
// each change. Call it before the start-up chain's hook: the window is then
// asked for the light theme before the chain reads the window's theme.
export function useTheme() {
  const [dark, setDark] = useState(false);
  useEffect(() => {
    const theme = dark ? "dark" : "light";
    document.documentElement.setAttribute("data-theme", theme);
    getCurrentWindow()
      .setTheme(theme)
      .catch(() => undefined);
  }, [dark]);
  return [dark, setDark] as const;
}
