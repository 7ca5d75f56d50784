import { fetch } from "@shell/http";
import { openUrl } from "@shell/opener";

const siteAddress = "https://" + __SITE_HOST__;

export class VersionNumber {
  major: number;
  minor: number;
  revision: number;

  constructor(text: string) {
    const parts = String(text).split(".");
    // Deliberately without a radix: "1-beta" reads 1, a missing part NaN.
    this.major = parseInt(parts[0]);
    this.minor = parseInt(parts[1]);
    this.revision = parseInt(parts[2]);
  }

  value(): number {
    return 1000 * (1000 * this.major + this.minor) + this.revision;
  }

  asString(): string {
    return this.major + "." + this.minor + "." + this.revision;
  }
}

// The newest version the maker's site offers; undefined when it cannot be had.
// The site answers with a JSON string holding the version text; any other
// JSON value counts as a failed check.
export async function getLatestVersion(name: string): Promise<VersionNumber | undefined> {
  try {
    // The status is not looked at: an error page with a version in it counts.
    // The name goes in unencoded, as the product has it.
    const response = await fetch(siteAddress + "/api/ToolVersion?t=" + name);
    const answer: unknown = JSON.parse(await response.text());
    return typeof answer === "string" ? new VersionNumber(answer) : undefined;
  } catch {
    return undefined;
  }
}

export async function promptForUpdate(latest: VersionNumber, appName: string | undefined): Promise<void> {
  const page = siteAddress + "/tools/" + appName;
  const open = await window.confirm(
    "A new version of " +
      appName +
      " is available: " +
      latest.asString() +
      ". Download it at\n\n" +
      page +
      "\n\nDo you want to open that web page now?",
  );
  if (open) openUrl(page + "#download").catch(() => undefined);
}
