// Runs before every test file's own imports: the shell's page modules read the
// page interface (the path separator) when they load.
import { afterEach } from "vitest";
import { cleanup } from "@testing-library/react";
import "@testing-library/jest-dom/vitest";
import { installFakeHost } from "./fakeHost";

installFakeHost();

afterEach(() => {
  cleanup();
  installFakeHost();
});
