// Host calls reject with a plain text; errors thrown by the page carry a
// message. Anything else is shown in its string form.
export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure !== null && typeof failure === "object" && "message" in failure && typeof failure.message === "string") {
    return failure.message;
  }
  return String(failure);
}
