// The areas' services, run by the composition root for the life of the
// shell: with each session the store's connectivity probe and the outbox
// sender start, and they stop when it ends; at the end the runtimes stop.
import { startConnectivityMonitor } from "../core/connectivity";
import type { Session } from "../core/session";
import { offlineOf } from "../sales/offline";
import { disposeParts } from "../shell/perShell";
import type { Shell } from "../shell/shellStore";

/** Starts the services of one session; returns their stop. */
function startSession(shell: Shell, session: Session): () => void {
  const monitor = startConnectivityMonitor(session, (connection) => shell.actions.connectionChecked(session, connection));
  const stopSending = offlineOf(shell).startSending();
  return () => {
    monitor.stop();
    stopSending();
  };
}

export function runServices(shell: Shell): () => void {
  let stopSession: (() => void) | null = null;
  const follow = (session: Session | null) => {
    stopSession?.();
    stopSession = session === null ? null : startSession(shell, session);
  };
  const unsubscribe = shell.store.subscribe((now, before) => {
    if (now.session !== before.session) follow(now.session);
  });
  follow(shell.store.getState().session);
  return () => {
    unsubscribe();
    follow(null);
    disposeParts(shell);
  };
}
