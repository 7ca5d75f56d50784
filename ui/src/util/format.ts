// The formats are made at their first use: making one loads the locale's
// data, which would hold up the page's start for nothing shown yet.
let numberFormat: Intl.NumberFormat | undefined;

// One number format for every size shown in both panels.
export function formatNumber(value: number): string {
  numberFormat ??= new Intl.NumberFormat();
  return numberFormat.format(value);
}

// The fields Date.prototype.toLocaleString() shows when given no options, in
// one format made once: building a format per call costs about 100 µs in the
// web view, which dominated the rendering of a large directory.
let timeFormat: Intl.DateTimeFormat | undefined;

// Listing times are whole seconds since the Unix epoch.
// A time outside the range of dates gives "Invalid Date", as toLocaleString
// does (the format itself would throw).
export function formatTime(seconds: number): string {
  const date = new Date(seconds * 1000);
  if (Number.isNaN(date.getTime())) return date.toLocaleString();
  timeFormat ??= new Intl.DateTimeFormat(undefined, {
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "numeric",
    second: "numeric",
  });
  return timeFormat.format(date);
}
