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
export async function getLatestVersion(name: string): Promise<VersionNumber | undefined> {
  void name;
  return undefined;
}

export async function promptForUpdate(latest: VersionNumber, appName: string | undefined): Promise<void> {
  void latest;
  void appName;
}
