import { faCircleUp, faClock, faMoon, faSun } from "@fortawesome/free-regular-svg-icons";
import { faChartLine, faRuler } from "@fortawesome/free-solid-svg-icons";
import type { ReactNode } from "react";
import type { DiffOptions } from "../../model/options";
import { Icon, ToggleIcon, VisibilityIcon } from "./icons";
import { ToolbarToggle, type ToolbarToggleProps } from "./ToolbarToggle";

// What a switch of the toolbar turns on and off: the theme or one option.
export type SwitchKey = "dark" | keyof DiffOptions;

interface ToolbarSwitch {
  key: SwitchKey;
  title: string;
  colour?: ToolbarToggleProps["colour"];
  icon: (on: boolean) => ReactNode;
  label: string;
  // The label while off, where it differs.
  offLabel?: string;
}

// The switches, group by group, left to right. The ruler is solid and the
// clock regular, as the product has them.
const switchGroups: readonly (readonly ToolbarSwitch[])[] = [
  [
    {
      key: "dark",
      title: "Switch dark/light mode",
      icon: (on) => <ToggleIcon state={on} trueIcon={faMoon} falseIcon={faSun} />,
      label: "Dark",
      offLabel: "Light",
    },
  ],
  [
    {
      key: "compareSize",
      title: "Compare files by size",
      colour: "info",
      icon: () => <Icon icon={faRuler} />,
      label: "Size",
    },
    {
      key: "compareTime",
      title: "Compare files by time",
      colour: "info",
      icon: () => <Icon icon={faClock} />,
      label: "Time",
    },
  ],
  [
    {
      key: "showUnchanged",
      title: "Show/Hide unchanged files",
      icon: (on) => <VisibilityIcon state={on} />,
      label: "Unchanged",
    },
    {
      key: "showChanged",
      title: "Show/Hide changed files",
      colour: "warning",
      icon: (on) => <VisibilityIcon state={on} />,
      label: "Changed",
    },
    {
      key: "showExtra",
      title: "Show/Hide extra files",
      colour: "success",
      icon: (on) => <VisibilityIcon state={on} />,
      label: "Extra",
    },
  ],
];

// One level item of the toolbar; joined buttons share their borders.
function ToolbarGroup({ joined = false, children }: { joined?: boolean; children: ReactNode }) {
  return (
    <div className="level-item">
      <div className={joined ? "buttons are-small has-addons" : "buttons are-small"}>{children}</div>
    </div>
  );
}

export interface ToolbarProps {
  switches: Readonly<Record<SwitchKey, boolean>>;
  onToggle: (key: SwitchKey) => void;
  // The help button shows while there is a text for it.
  helpText: string | undefined;
  onShowReport: (() => void) | undefined;
  // The update button shows while there is an update to offer.
  onUpdate: (() => void) | undefined;
}

export function Toolbar({ switches, onToggle, helpText, onShowReport, onUpdate }: ToolbarProps) {
  return (
    <>
      {switchGroups.map((group) => (
        <ToolbarGroup key={group[0].key} joined>
          {group.map(({ key, title, colour, icon, label, offLabel }) => (
            <ToolbarToggle
              key={key}
              on={switches[key]}
              onToggle={() => onToggle(key)}
              title={title}
              colour={colour}
              icon={icon(switches[key])}
              label={switches[key] ? label : (offLabel ?? label)}
            />
          ))}
        </ToolbarGroup>
      ))}
      {helpText !== undefined && helpText !== "" && (
        <ToolbarGroup>
          <button className="button is-danger" onClick={() => window.alert(helpText)}>
            ?
          </button>
        </ToolbarGroup>
      )}
      <ToolbarGroup>
        <button
          className="button is-info"
          title="Show a report of the differences"
          disabled={onShowReport === undefined}
          onClick={onShowReport}
        >
          <Icon icon={faChartLine} />
        </button>
      </ToolbarGroup>
      {onUpdate && (
        <ToolbarGroup>
          <button className="button is-info" title="An update is available" onClick={onUpdate}>
            <Icon icon={faCircleUp} />
          </button>
        </ToolbarGroup>
      )}
    </>
  );
}
