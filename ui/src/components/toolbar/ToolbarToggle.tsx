import type { ReactNode } from "react";

export interface ToolbarToggleProps {
  on: boolean;
  onToggle: () => void;
  title: string;
  // With a colour the button keeps it and takes its light variant while off;
  // without one it is dark while on and light while off.
  colour?: "info" | "warning" | "success";
  icon: ReactNode;
  label: string;
}

// A switch of the toolbar: its icon and label side by side in one button.
export function ToolbarToggle({ on, onToggle, title, colour, icon, label }: ToolbarToggleProps) {
  const look = colour === undefined ? (on ? "is-dark" : "is-light") : "is-" + colour + (on ? "" : " is-light");
  return (
    <button className={"button " + look} title={title} onClick={onToggle}>
      {icon}
      <span>{label}</span>
    </button>
  );
}
