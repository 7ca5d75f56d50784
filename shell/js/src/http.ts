// The web's fetch interface, served by the host's HTTP client: cookies are kept
// by the host, redirects are followed there, and only URLs inside the
// client's scope can be fetched (others reject with the host's refusal text).
import { invoke } from "./core";

export interface ProxyConfig {
  url: string;
  basicAuth?: { username: string; password: string };
  noProxy?: string;
}

export interface Proxy {
  all?: string | ProxyConfig;
  http?: string | ProxyConfig;
  https?: string | ProxyConfig;
}

// Request options the host's client takes beyond the web's.
export interface ClientOptions {
  // Redirects followed at most (the host's default is 10; 0 answers the redirect itself).
  maxRedirections?: number;
  // Milliseconds to wait for the response head.
  connectTimeout?: number;
  proxy?: Proxy;
}

interface FetchSendResponse {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

const ERROR_REQUEST_CANCELLED = "Request cancelled";
// Statuses whose responses never have a body.
const NULL_BODY_STATUSES = [101, 103, 204, 205, 304];

function releaseBody(rid: number): void {
  invoke("plugin:http|fetch_cancel_body", { rid }).catch(() => {});
}

function toBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  throw new TypeError("the host answered a body read with something other than bytes");
}

// The request's headers, with the ones a page-made Request would drop (a
// Cookie header, for example) taken from `init` as given.
function requestHeaders(request: Request, init: RequestInit): [string, string][] {
  const headers: [string, string][] = Array.from(request.headers.entries());
  if (init.headers) {
    const given = new Headers(init.headers);
    for (const [name, value] of given.entries()) {
      if (!request.headers.has(name)) headers.push([name, value]);
    }
  }
  return headers;
}

function makeResponse(head: FetchSendResponse, body: ReadableStream<Uint8Array> | null): Response {
  const { status, statusText, url, headers } = head;
  const constructible = status >= 200 && status <= 599;
  let response: Response;
  try {
    response = new Response(body, { status: constructible ? status : 200, statusText });
  } catch {
    // A reason phrase the web's Response refuses; the status stays.
    response = new Response(body, { status: constructible ? status : 200 });
    Object.defineProperty(response, "statusText", { value: statusText });
  }
  if (!constructible) {
    Object.defineProperty(response, "status", { value: status });
    Object.defineProperty(response, "ok", { value: false });
  }
  Object.defineProperty(response, "url", { value: url });
  Object.defineProperty(response, "headers", { value: new Headers(headers) });
  return response;
}

export async function fetch(input: URL | Request | string, init?: RequestInit & ClientOptions): Promise<Response> {
  const { maxRedirections, connectTimeout, proxy, ...webInit } = init ?? {};
  const signal = webInit.signal ?? undefined;
  if (signal?.aborted) throw new Error(ERROR_REQUEST_CANCELLED);

  const request = new Request(input, webInit);
  const payload = new Uint8Array(await request.arrayBuffer());
  const config = {
    method: request.method,
    url: request.url,
    headers: requestHeaders(request, webInit),
    connectTimeout,
    maxRedirections,
    proxy,
  };
  const rid = await invoke<number>("plugin:http|fetch", payload, {
    headers: { "client-config": encodeURIComponent(JSON.stringify(config)) },
  });

  const cancelRequest = () => {
    invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
  };
  if (signal?.aborted) {
    cancelRequest();
    throw new Error(ERROR_REQUEST_CANCELLED);
  }
  signal?.addEventListener("abort", cancelRequest);
  let head: FetchSendResponse;
  try {
    head = await invoke<FetchSendResponse>("plugin:http|fetch_send", { rid });
  } finally {
    signal?.removeEventListener("abort", cancelRequest);
  }

  const bodyRid = head.rid;
  if (NULL_BODY_STATUSES.includes(head.status)) {
    releaseBody(bodyRid);
    return makeResponse(head, null);
  }

  let finished = false;
  const body = new ReadableStream<Uint8Array>({
    async pull(controller) {
      let piece: Uint8Array;
      try {
        if (signal?.aborted) throw new Error(ERROR_REQUEST_CANCELLED);
        piece = toBytes(await invoke("plugin:http|fetch_read_body", { rid: bodyRid }));
      } catch (error) {
        finished = true;
        releaseBody(bodyRid);
        controller.error(error);
        return;
      }
      // The last byte marks a piece (0) or the end of the body (1).
      if (piece.length === 0 || piece[piece.length - 1] === 1) {
        finished = true;
        controller.close();
        return;
      }
      controller.enqueue(piece.slice(0, piece.length - 1));
    },
    cancel() {
      if (!finished) releaseBody(bodyRid);
      finished = true;
    },
  });
  return makeResponse(head, body);
}
