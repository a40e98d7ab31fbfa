// Injected at document start into the app's top frame: the page's only way
// to reach the host. invoke() rejects with a host failure: an Error named
// "HostFailure" whose message is the host's text, unchanged, and whose `kind`
// says what failed ("refused", "connect", "timeout", "tls", "unreadable",
// "too_large", "status", "failed"), so the page decides by kind, never by
// wording. A value that JSON cannot carry fails here with a TypeError, before
// anything is sent.
(() => {
  "use strict";
  const channel = window.webkit.messageHandlers.sarivo;
  const listeners = new Map();

  const serialise = (command, args) =>
    JSON.stringify({ command, args: args === undefined ? {} : args }, (_key, value) => {
      if (typeof value === "function" || typeof value === "symbol") {
        throw new TypeError(`cannot send a ${typeof value} to the host`);
      }
      return value;
    });

  // The host's reply-with-error carries {"kind", "text"} as its message; any
  // other message (WebKit's own) is a failure of the host, kept as it came.
  const hostFailure = (message) => {
    let kind = "failed";
    let text = message;
    try {
      const record = JSON.parse(message);
      if (record !== null && typeof record.kind === "string" && typeof record.text === "string") {
        ({ kind, text } = record);
      }
    } catch {
      // not a record: the text as it came
    }
    const failure = new Error(text);
    failure.name = "HostFailure";
    failure.kind = kind;
    return failure;
  };

  const invoke = (command, args) => {
    let message;
    try {
      if (typeof command !== "string") throw new TypeError("command name must be a string");
      message = serialise(command, args);
    } catch (error) {
      return Promise.reject(error);
    }
    return channel.postMessage(message).then(
      (value) => value,
      (error) => {
        throw hostFailure(error !== null && typeof error === "object" && typeof error.message === "string" ? error.message : String(error));
      },
    );
  };

  const listen = (event, callback) => {
    if (typeof callback !== "function") throw new TypeError("callback must be a function");
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (payload) => callback(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  };

  const dispatch = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry(payload);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  };

  // The host delivers events through a symbol-keyed entry so that the page
  // sees one global and two methods.
  const host = { invoke, listen };
  Object.defineProperty(host, Symbol.for("sarivo.dispatch"), { value: dispatch });
  Object.defineProperty(window, "__sarivoHost", { value: Object.freeze(host), enumerable: false, configurable: false, writable: false });
})();
