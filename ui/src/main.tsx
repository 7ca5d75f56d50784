import "bulma/css/bulma.css";
import "./styles.css";
import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { App } from "./App";

// The first render runs now, in the script's own task, and with it the mount
// effects that start the start-up chain's host calls: scheduled as usual, it
// would wait a turn of the loop and the page's first style and layout pass.
const root = createRoot(document.getElementById("root")!);
flushSync(() =>
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
