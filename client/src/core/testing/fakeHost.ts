// A scripted host bridge for tests: records every call and answers through
// the given handler (a thrown HostFailure is the host's failure; anything
// else thrown reaches the page as a host failure of kind "failed").
import type { HostBridge } from "../host";

export interface Recorded {
  command: string;
  args: Record<string, unknown>;
}

export type Answer = (command: string, args: Record<string, unknown>) => unknown;

export function installFakeHost(answer: Answer) {
  const calls: Recorded[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const bridge: HostBridge = {
    invoke(command, args) {
      const record = { command, args: (args ?? {}) as Record<string, unknown> };
      calls.push(record);
      try {
        return Promise.resolve(answer(command, record.args));
      } catch (failure) {
        return Promise.reject(failure);
      }
    },
    listen(event, callback) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(callback);
      return () => set.delete(callback);
    },
  };
  window.__sarivoHost = bridge;
  return {
    calls,
    emit(event: string, payload: unknown) {
      listeners.get(event)?.forEach((cb) => cb(payload));
    },
    /** The api_request records sent so far. */
    requests() {
      return calls
        .filter((c) => c.command === "api_request")
        .map(
          (c) =>
            c.args.request as {
              url: string;
              method: string;
              headers: Record<string, string>;
              body: string | null;
              repeatable?: boolean;
            },
        );
    },
  };
}

export function removeFakeHost(): void {
  delete window.__sarivoHost;
}

/** An api_request answer. */
export function reply(status: number, body: unknown = ""): { status: number; body: string } {
  return { status, body: typeof body === "string" ? body : JSON.stringify(body) };
}

/** A JWT-shaped token whose payload is `claims` (unsigned; the client never checks). */
export function jwt(claims: Record<string, unknown>): string {
  const encode = (v: unknown) => btoa(JSON.stringify(v)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  return `${encode({ alg: "HS256" })}.${encode(claims)}.sig`;
}

export const freshToken = () => jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });

/** What `answerFirst`'s handler returns to leave a call to the host installed before it. */
export const passOn: unique symbol = Symbol("pass on");

/**
 * Puts `handler` in front of the installed fake host: it answers the calls
 * it knows (a promise, or a value) and returns `passOn` for the rest.
 */
export function answerFirst(handler: (command: string, args: Record<string, unknown>) => unknown): void {
  const bridge = window.__sarivoHost;
  if (!bridge) throw new Error("no fake host");
  const answer = bridge.invoke.bind(bridge);
  window.__sarivoHost = {
    ...bridge,
    invoke(command, args) {
      const own = handler(command, (args ?? {}) as Record<string, unknown>);
      return own === passOn ? answer(command, args) : Promise.resolve(own);
    },
  };
}
