// The top of the client: a frame of registries. It holds no screen of its
// own; the cashier screen, the layers and the dialogs are the parts it is given.
import { useEffect, useLayoutEffect, useState } from "react";
import { sessionExpiredEvent } from "../core/session";
import { ShellContext, useShellActions, useShellState } from "./context";
import { DialogStack } from "./DialogStack";
import { useKeyTable } from "./keyboard";
import { Notice } from "./Notice";
import { PartsContext, useShellParts, type ShellParts } from "./parts";
import { createShell, shellCommands } from "./shellStore";
import { SideLayerFrame } from "./SideLayerFrame";
import { SignInView } from "./SignInView";
import { useWindowSizing } from "./windowSizing";

function useSystemDark(): boolean {
  const query = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
  const [dark, setDark] = useState(query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const follow = (event: MediaQueryListEvent) => setDark(event.matches);
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, [query]);
  return dark;
}

export function Shell({ parts }: { parts: ShellParts }) {
  const [shell] = useState(createShell);
  const { actions } = shell;

  // The areas' services are there before a session can start.
  useLayoutEffect(() => parts.run?.(shell), [parts, shell]);
  // Before the first paint: the secret store and the database are asked a frame sooner.
  useLayoutEffect(() => actions.start(), [actions]);
  useEffect(() => actions.registerCommands(shellCommands(shell)), [shell, actions]);
  useEffect(() => {
    const onExpired = () => actions.sessionExpired();
    window.addEventListener(sessionExpiredEvent, onExpired);
    return () => window.removeEventListener(sessionExpiredEvent, onExpired);
  }, [actions]);
  useKeyTable(shell);

  return (
    <ShellContext.Provider value={shell}>
      <PartsContext.Provider value={parts}>
        <Frame />
      </PartsContext.Provider>
    </ShellContext.Provider>
  );
}

function Frame() {
  const restored = useShellState((s) => s.restored);
  const signedIn = useShellState((s) => s.session !== null);
  const sideLayer = useShellState((s) => s.sideLayer);
  const register = useShellState((s) => s.register);
  const themeMode = useShellState((s) => s.themeMode);
  const systemDark = useSystemDark();
  const dark = themeMode === "dark" || (themeMode === "system" && systemDark);
  const actions = useShellActions();
  const { CashierScreen } = useShellParts();

  useEffect(() => {
    document.documentElement.dataset.theme = dark ? "dark" : "light";
  }, [dark]);
  // Every change of the open layer, switches between layers included.
  useWindowSizing(sideLayer, actions.showNotice);

  let body;
  if (!restored) {
    body = (
      <main className="center-card">
        <section className="card" aria-busy="true">
          <h1>Sarivo POS</h1>
          <p>Memuat sesi aman…</p>
        </section>
      </main>
    );
  } else if (!signedIn) {
    body = <SignInView />;
  } else {
    body = <CashierScreen />;
  }

  return (
    <div
      className={sideLayer ? "shell with-layer" : "shell"}
      data-register-open={register === null ? undefined : String(register.has_open_register === true)}
    >
      {body}
      {signedIn && <SideLayerFrame />}
      <DialogStack />
      <Notice />
      <DialogStack overlay />
    </div>
  );
}
