// Whether the store server answers: a probe every 30 s and at once on the
// system's network events.
import { apiCheckHealth } from "./api/config";
import { storeFailureOf } from "./failure";
import type { Session } from "./session";
import type { ConnectionState } from "./types";

export const probeIntervalMs = 30_000;

export interface ConnectivityMonitor {
  stop(): void;
}

export function startConnectivityMonitor(
  session: Session,
  report: (state: ConnectionState) => void,
  checkHealth: (session: Session) => Promise<boolean> = apiCheckHealth,
): ConnectivityMonitor {
  let stopped = false;
  const set = (state: ConnectionState) => {
    if (!stopped) report(state);
  };
  const probe = () => {
    if (!navigator.onLine) {
      set("offline");
      return;
    }
    checkHealth(session).then(
      (ok) => set(ok ? "online" : "offline"),
      // A refused sign-in came from a store that answered: it is not away.
      (failure: unknown) => set(storeFailureOf(failure).kind === "expired" ? "online" : "offline"),
    );
  };
  const online = () => {
    set("checking");
    probe();
  };
  const offline = () => set("offline");
  set("checking");
  probe();
  const timer = setInterval(probe, probeIntervalMs);
  window.addEventListener("online", online);
  window.addEventListener("offline", offline);
  return {
    stop() {
      stopped = true;
      clearInterval(timer);
      window.removeEventListener("online", online);
      window.removeEventListener("offline", offline);
    },
  };
}
