// One number format for every size shown in both panels.
const numberFormat = new Intl.NumberFormat();

export function formatNumber(value: number): string {
  return numberFormat.format(value);
}

// The fields Date.prototype.toLocaleString() shows when given no options, in
// one format made once: building a format per call costs about 100 µs in the
// web view, which dominated the rendering of a large directory.
const timeFormat = new Intl.DateTimeFormat(undefined, {
  year: "numeric",
  month: "numeric",
  day: "numeric",
  hour: "numeric",
  minute: "numeric",
  second: "numeric",
});

// Listing times are whole seconds since the Unix epoch.
// A time outside the range of dates gives "Invalid Date", as toLocaleString
// does (the format itself would throw).
export function formatTime(seconds: number): string {
  const date = new Date(seconds * 1000);
  return Number.isNaN(date.getTime()) ? date.toLocaleString() : timeFormat.format(date);
}
