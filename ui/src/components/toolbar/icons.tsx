import type { IconDefinition } from "@fortawesome/fontawesome-svg-core";
import { faEye, faEyeSlash } from "@fortawesome/free-regular-svg-icons";
import { FaIcon } from "../icon";

// A toolbar icon in the span that Bulma's buttons lay out.
export function Icon({ icon }: { icon: IconDefinition }) {
  return (
    <span className="icon">
      <FaIcon icon={icon} />
    </span>
  );
}

export interface ToggleIconProps {
  state: boolean;
  trueIcon: IconDefinition;
  falseIcon: IconDefinition;
}

export function ToggleIcon({ state, trueIcon, falseIcon }: ToggleIconProps) {
  return <Icon icon={state ? trueIcon : falseIcon} />;
}

export function VisibilityIcon({ state }: { state: boolean }) {
  return <ToggleIcon state={state} trueIcon={faEye} falseIcon={faEyeSlash} />;
}
