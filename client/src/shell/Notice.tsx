// The one message line; it has its own small store so that a notice never
// re-renders the screens.
import { useEffect, useRef, type RefObject } from "react";
import { useStore } from "zustand";
import { useShellInstance } from "./context";

/**
 * Keeps `--notice-space` on the shell at the region's height. In the narrow
 * window the notice is a strip at the bottom and the counter and the dialogs
 * leave that space free, so it covers no field (app.css).
 */
function useNoticeSpace(region: RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    const element = region.current;
    const shell = element?.parentElement;
    if (!element || !shell || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      shell.style.setProperty("--notice-space", `${element.offsetHeight}px`);
    });
    observer.observe(element);
    return () => {
      observer.disconnect();
      shell.style.removeProperty("--notice-space");
    };
  }, [region]);
}

export function Notice() {
  const shell = useShellInstance();
  const message = useStore(shell.notice, (s) => s.text);
  const region = useRef<HTMLDivElement>(null);
  useNoticeSpace(region);
  return (
    <div ref={region} className="notice-region" role="status" aria-live="polite">
      {message !== "" && (
        <div className="notice">
          <strong>Sarivo POS</strong>
          <p>{message}</p>
          <button
            type="button"
            className="icon-button"
            aria-label="Tutup notifikasi"
            onClick={() => shell.actions.showNotice("")}
          >
            ×
          </button>
        </div>
      )}
    </div>
  );
}
