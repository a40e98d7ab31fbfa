// A keyboard-wedge scanner types its code far faster than a person: a burst
// of printable keys, each less than `scanGapMs` after the one before, ended
// by Enter within the same gap. Such a burst is a scan, whatever was typed in
// the product search before it. This desktop repeats a held key every 30 ms,
// but marks its repeats: they never count, and they break a burst.

export const scanGapMs = 30;
export const scanMinLength = 4;

/** Where a key goes, as the scan rule asks it. */
export type ScanTarget =
  /** The product search field, no dialog open. */
  | "search"
  /** No text field (a button, the cart list, nothing), no dialog open. */
  | "noField"
  /** Another text field, or any key while a dialog is open: never a scan. */
  | "elsewhere";

export interface ScanKey {
  /** KeyboardEvent.key as it is (a code keeps its case). */
  key: string;
  /** When the key was pressed, in milliseconds (see `inputTime`). */
  at: number;
  repeat: boolean;
  ctrl: boolean;
  alt: boolean;
  meta: boolean;
  composing: boolean;
  target: ScanTarget;
}

const modifierKeys = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock"]);

const printable = (k: ScanKey) => k.key.length === 1 && !k.ctrl && !k.alt && !k.meta;

export interface ScanBurst {
  /** Takes every keydown in order; returns the scanned code on the Enter that ends a burst, else null. */
  feed(key: ScanKey): string | null;
}

export function scanBurst(): ScanBurst {
  let code = "";
  let last = Number.NEGATIVE_INFINITY;
  const reset = () => {
    code = "";
    last = Number.NEGATIVE_INFINITY;
  };
  return {
    feed(k) {
      // A modifier a scanner holds for a capital letter neither counts nor breaks the burst.
      if (modifierKeys.has(k.key)) return null;
      if (k.target === "elsewhere" || k.composing || k.repeat) {
        reset();
        return null;
      }
      const quick = k.at - last < scanGapMs;
      if (k.key === "Enter") {
        const scanned = quick && code.length >= scanMinLength && !k.ctrl && !k.alt && !k.meta ? code : null;
        reset();
        return scanned;
      }
      if (!printable(k)) {
        reset();
        return null;
      }
      // A slow key starts a new burst: what came before it was typed.
      code = quick ? code + k.key : k.key;
      last = k.at;
      return null;
    },
  };
}

/**
 * The time a key was pressed. WebKitGTK stamps a key event with the input
 * event's own time (the X server's, in milliseconds), not with its dispatch:
 * keys queued behind a busy page keep their spacing, and keys a person typed
 * apart never arrive together. That clock may run tens of milliseconds ahead
 * of the page's own, so only the differences of stamps count; an event
 * without a stamp is timed at its dispatch.
 */
export function inputTime(event: { timeStamp: number }, now: number = performance.now()): number {
  const stamp = event.timeStamp;
  return Number.isFinite(stamp) && stamp > 0 ? stamp : now;
}
