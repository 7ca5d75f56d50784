// One number format for every size shown in both panels.
const numberFormat = new Intl.NumberFormat();

export function formatNumber(value: number): string {
  return numberFormat.format(value);
}

// Listing times are whole seconds since the Unix epoch.
export function formatTime(seconds: number): string {
  return new Date(seconds * 1000).toLocaleString();
}
