// A client started again in the same page: the host's bridge becomes another
// object over the same host, so every record kept per bridge (connections,
// the update on offer) starts over, as in a new window.
export function startClientAgain(): void {
  if (window.__sarivoHost) window.__sarivoHost = { ...window.__sarivoHost };
}
