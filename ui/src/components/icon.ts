import { FontAwesomeIcon } from "@fortawesome/react-fontawesome";
import { memo } from "react";

// The library's icon component, drawn again only when its properties change:
// each draw builds the icon's SVG anew, and an icon's properties stay the same
// through most renders of the toolbar, the panels and their rows.
export const FaIcon = memo(FontAwesomeIcon);
