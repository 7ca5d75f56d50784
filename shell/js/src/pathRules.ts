// The host's lexical path rules, page-side, for the answers the page API may
// give without a host round trip. They must give exactly the host's text:
// the shared case table checks both.

// "." components are dropped, ".." removes the component before it (at the
// root it is dropped; at the start of a relative path it stays), repeated and
// trailing separators vanish. Only "/" itself ends with "/"; an empty
// relative result is ".".
export function normalize(path: string): string {
  const absolute = path.startsWith("/");
  const parts: string[] = [];
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === ".." && parts.length > 0 && parts[parts.length - 1] !== "..") {
      parts.pop();
    } else if (part !== ".." || !absolute) {
      parts.push(part);
    }
  }
  const out = (absolute ? "/" : "") + parts.join("/");
  return out === "" ? "." : out;
}

// The parts joined by "/" (empty parts skipped), normalised.
export function join(paths: readonly string[]): string {
  return normalize(paths.filter((path) => path !== "").join("/"));
}
